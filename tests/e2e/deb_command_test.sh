#!/usr/bin/env bash
# deb_command_test.sh TOOL BUNDLE: the release tool's deb command refuses, with one line naming the
# fault and no package written, a bundle it cannot make a sound package of. (The package it makes
# of the built bundle is tested end to end in install/debian_package_test.py.)
set -uo pipefail
tool=$1
built=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# bundle DIR IDENTIFIER VERSION: a copy of the built bundle stating these.
bundle() {
  mkdir -p "$1"
  cp -R "$built" "$1/Plomira.app"
  python3 - "$1/Plomira.app/Contents/Info.plist" "$2" "$3" <<'PY'
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    info = plistlib.load(f)
info["CFBundleIdentifier"], info["CFBundleShortVersionString"] = sys.argv[2], sys.argv[3]
with open(sys.argv[1], "wb") as f:
    plistlib.dump(info, f)
PY
  echo "$1/Plomira.app"
}

# expect PATTERN BUNDLE [ARGS...]: status 1, standard error matching the glob, no package.
expect() {
  local pattern=$1 app=$2
  shift 2
  rm -rf "$work/out"
  local err status
  err=$("$tool" deb "$app" -o "$work/out" "$@" 2>&1 >/dev/null)
  status=$?
  # shellcheck disable=SC2053  # the pattern is a glob on purpose
  if [[ $status != 1 || $err != $pattern || -n $(ls "$work/out" 2>/dev/null) ]]; then
    echo "FAIL: deb $app $*"
    echo "  expected 1 '$pattern', got $status '$err'"
    failures=$((failures + 1))
  fi
}

expect "error: $work/missing/Plomira.app: not a directory" "$work/missing/Plomira.app"
expect 'error: version 0.1.5-rc9: pre-release "rc9" mixes letters and digits*' \
  "$(bundle "$work/rc9" example.plomira.planner 0.1.5-rc9)"
expect '*"0.1" is no semantic version*' "$(bundle "$work/short" example.plomira.planner 0.1)"
expect '*"planner" is no application identifier' "$(bundle "$work/one-label" planner 0.1.5)"
expect '*"../x.y" is no application identifier' "$(bundle "$work/dots" ../x.y 0.1.5)"
app=$(bundle "$work/script" example.plomira.planner 0.1.5)
printf '#!/bin/sh\n' >"$app/Contents/MacOS/plomira-planner"
expect "error: $app/Contents/MacOS/plomira-planner: not an ELF executable" "$app"
# x32 (the 32-bit class on the x86-64 machine) and a big-endian file whose machine field, read
# the wrong way round, would say x86-64: both are refused for what they are.
# elf_header_bytes APP OFFSET BYTES...: overwrites bytes of the executable's ELF header.
elf_header_bytes() {
  local file=$1/Contents/MacOS/plomira-planner offset=$2
  shift 2
  printf "$(printf '\\x%02x' "$@")" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
app=$(bundle "$work/x32" example.plomira.planner 0.1.5)
elf_header_bytes "$app" 4 1  # EI_CLASS: ELFCLASS32, e_machine stays EM_X86_64
expect "error: $app/Contents/MacOS/plomira-planner: not a 64-bit little-endian executable" "$app"
app=$(bundle "$work/big-endian" example.plomira.planner 0.1.5)
elf_header_bytes "$app" 5 2  # EI_DATA: ELFDATA2MSB
expect "error: $app/Contents/MacOS/plomira-planner: not a 64-bit little-endian executable" "$app"
app=$(bundle "$work/link" example.plomira.planner 0.1.5)
ln -s /etc "$app/Contents/Resources"
expect "error: $app/Contents/Resources: a package holds only folders and regular files" "$app"
expect '*--pub-date: "yesterday" is not an RFC 3339 date-time*' \
  "$(bundle "$work/date" example.plomira.planner 0.1.5)" --pub-date yesterday

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all deb refusals as expected"
