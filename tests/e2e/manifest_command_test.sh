#!/usr/bin/env bash
# manifest_command_test.sh TOOL PKI_DIR: the release tool's manifest command writes only manifests
# every client can read. Each refusal is one line naming the field, status 1, and no file written.
set -uo pipefail
tool=$1
pki=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
out=$work/latest.json

# A bundle stating 0.1.5, its archive signed with the test key, and things that are not that.
make_bundle() {  # DIR VERSION (empty: no version key)
  mkdir -p "$1/Contents/MacOS"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0">\n<dict>\n'
    printf '<key>CFBundleExecutable</key><string>plomira-planner</string>\n'
    [[ -n $2 ]] && printf '<key>CFBundleShortVersionString</key><string>%s</string>\n' "$2"
    printf '</dict>\n</plist>\n'
  } >"$1/Contents/Info.plist"
}
make_bundle "$work/Plomira.app" 0.1.5
make_bundle "$work/two-numbers/Plomira.app" 0.1
make_bundle "$work/unversioned/Plomira.app" ""
mkdir -p "$work/empty/Plomira.app"
archive=$work/Plomira-0.1.5.tar.gz
"$tool" pack "$work/Plomira.app" -o "$archive"
minisign -S -s "$pki/minisign.key" -m "$archive" </dev/null >/dev/null
sig=$archive.minisig
mkdir -p "$work/other" "$work/unnamed"
cp "$archive" "$work/other/Plomira-0.1.5.tar.gz"
minisign -S -s "$pki/other.key" -m "$work/other/Plomira-0.1.5.tar.gz" </dev/null >/dev/null
head -c 100 /dev/urandom >"$work/unnamed/Plomira-0.1.5.tar.gz"  # signed below, then replaced
minisign -S -s "$pki/minisign.key" -m "$work/unnamed/Plomira-0.1.5.tar.gz" </dev/null >/dev/null
cp "$archive" "$work/unnamed/Plomira-0.1.5.tar.gz"
cp "$sig" "$work/unnamed/signature"
printf 'untrusted comment: not a signature\nAAAA\n' >"$work/junk.minisig"
url=https://dl.example/Plomira-0.1.5.tar.gz
linux=(--platform linux-x86_64-app "$url" "$sig")

# expect STATUS PATTERN -- ARGS...: runs `manifest -o OUT ARGS`; the status must match, standard
# error must match the glob PATTERN (empty: nothing), and OUT must exist exactly on success.
expect() {
  local status=$1 pattern=$2
  shift 3
  rm -f "$out"
  local err got_status
  err=$("$tool" manifest -o "$out" "$@" 2>&1 >/dev/null)
  got_status=$?
  local written=no
  [[ -e $out ]] && written=yes
  # shellcheck disable=SC2053  # the pattern is a glob on purpose
  if [[ $got_status != "$status" || $err != $pattern || $written != $([[ $status == 0 ]] && echo yes || echo no) ]]; then
    echo "FAIL: manifest $*"
    echo "  expected $status '$pattern', got $got_status '$err' (file written: $written)"
    failures=$((failures + 1))
  fi
}

# Accepted.
expect 0 "" -- --bundle "$work/Plomira.app" --pub-date now "${linux[@]}" --pubkey "$pki/minisign.pub"
expect 0 "" -- --bundle "$work/Plomira.app" --version v0.1.5 "${linux[@]}"
expect 0 "" -- --version 0.1.5+2 --pub-date 2020-06-22t19:25:57.5+02:00 --url "http://dl.example/a" --sig "$sig"
expect 0 "" -- --version 0.1.5 --platform linux-x86_64 "$url" "$sig" \
  --platform darwin-x86_64-app "$url" "$sig" --platform darwin-x86_64 "$url" "$sig"
# Builds for 64-bit ARM processors ask for their own archive.
expect 0 "" -- --version 0.1.5 --platform linux-x86_64-app "$url" "$sig" \
  --platform linux-aarch64-app "$url" "$sig" --platform linux-aarch64 "$url" "$sig"

# Refused: the version.
expect 1 'error: version: "0.1" is not a version the program can read (*)' -- --version 0.1 "${linux[@]}"
expect 1 'error: version: "V1.0.0" is not a version the program can read (*)' -- --version V1.0.0 "${linux[@]}"
expect 1 'error: version: "0.1" is not a version the program can read (*)' \
  -- --bundle "$work/two-numbers/Plomira.app" "${linux[@]}"
expect 1 "error: version: 0.1.6 differs from 0.1.5, which $work/Plomira.app states" \
  -- --bundle "$work/Plomira.app" --version 0.1.6 "${linux[@]}"
expect 1 "error: version: $work/unversioned/Plomira.app/Contents/Info.plist states no CFBundleShortVersionString" \
  -- --bundle "$work/unversioned/Plomira.app" "${linux[@]}"
expect 1 "error: version: cannot read $work/empty/Plomira.app/Contents/Info.plist" \
  -- --bundle "$work/empty/Plomira.app" "${linux[@]}"
# The publication date.
expect 1 'error: pub_date: "2020-06-22" is not an RFC 3339 date-time with offset (*)' \
  -- --version 0.1.5 --pub-date 2020-06-22 "${linux[@]}"
expect 1 'error: pub_date: "2020-13-01T00:00:00Z" is not an RFC 3339 date-time with offset (*)' \
  -- --version 0.1.5 --pub-date 2020-13-01T00:00:00Z "${linux[@]}"
expect 1 'error: pub_date: "2020-06-22T19:25:57" is not an RFC 3339 date-time with offset (*)' \
  -- --version 0.1.5 --pub-date 2020-06-22T19:25:57 "${linux[@]}"
# The archive's address.
expect 1 'error: url: "downloads/a.tar.gz" is not an absolute URL (*)' \
  -- --version 0.1.5 --url downloads/a.tar.gz --sig "$sig"
expect 1 'error: url: "ftp://dl.example/a.tar.gz" is not an http or https URL' \
  -- --version 0.1.5 --url ftp://dl.example/a.tar.gz --sig "$sig"
expect 1 'error: platforms.linux-x86_64-app.url: "https://" is not an absolute URL (*)' \
  -- --version 0.1.5 --platform linux-x86_64-app https:// "$sig"
# The signature.
expect 1 "error: signature: $work/junk.minisig is not a minisign signature (Invalid encoding in minisign data)" \
  -- --version 0.1.5 --url "$url" --sig "$work/junk.minisig"
expect 1 "error: platforms.linux-x86_64-app.signature: $pki/minisign.pub is not a minisign signature (*)" \
  -- --version 0.1.5 --platform linux-x86_64-app "$url" "$pki/minisign.pub"
expect 1 "error: signature: cannot read $work/missing.minisig" \
  -- --version 0.1.5 --url "$url" --sig "$work/missing.minisig"
expect 1 "error: platforms.linux-x86_64-app.signature: $work/other/Plomira-0.1.5.tar.gz.minisig does not verify $work/other/Plomira-0.1.5.tar.gz (The signature was created with a different key than the one provided)" \
  -- --version 0.1.5 --platform linux-x86_64-app "$url" "$work/other/Plomira-0.1.5.tar.gz.minisig" \
  --pubkey "$pki/minisign.pub"
expect 1 "error: signature: $work/unnamed/Plomira-0.1.5.tar.gz.minisig does not verify $work/unnamed/Plomira-0.1.5.tar.gz (The signature verification failed)" \
  -- --version 0.1.5 --url "$url" --sig "$work/unnamed/Plomira-0.1.5.tar.gz.minisig" --pubkey "$pki/minisign.pub"
expect 1 "error: signature: cannot tell which archive $work/unnamed/signature signs (name it ARCHIVE.minisig)" \
  -- --version 0.1.5 --url "$url" --sig "$work/unnamed/signature" --pubkey "$pki/minisign.pub"
# The platform keys.
for key in linux-arm64 linux-amd64 linux-x86_64-rpm Linux-x86_64 linux linux-x86_64-app-x darwin-x86_64- windows-x86_64; do
  expect 1 "error: platforms: \"$key\" is no key a client asks for (*)" \
    -- --version 0.1.5 --platform "$key" "$url" "$sig"
done
expect 1 'error: platforms: "linux-x86_64" is given twice' \
  -- --version 0.1.5 --platform linux-x86_64 "$url" "$sig" --platform linux-x86_64 "$url" "$sig"

# A package key's file, beside its signature, is this program's package of the release for the
# key's processor (minimal packages dpkg-deb builds).
make_package() {  # NAME PACKAGE ARCHITECTURE VERSION
  mkdir -p "$work/$1/DEBIAN"
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: T <t@example.org>\nDescription: t\n' \
    "$2" "$4" "$3" >"$work/$1/DEBIAN/control"
  dpkg-deb --root-owner-group -b "$work/$1" "$work/$1.deb" >/dev/null
  minisign -S -s "$pki/minisign.key" -m "$work/$1.deb" </dev/null >/dev/null
}
make_package good plomira-planner amd64 0.1.5
make_package other-name plomira-other amd64 0.1.5
make_package other-arch plomira-planner arm64 0.1.5
make_package other-version plomira-planner amd64 0.1.6
deb_url=https://dl.example/plomira-planner_0.1.5_amd64.deb
if [[ $(dpkg --print-architecture) == amd64 ]]; then
  expect 1 "error: platforms.linux-x86_64-deb.url: $archive is no Debian package" \
    -- --version 0.1.5 --platform linux-x86_64-deb "$deb_url" "$sig"
  expect 1 "error: platforms.linux-x86_64-deb.url: $work/other-name.deb is not plomira-planner 0.1.5 for amd64: Package is \"plomira-other\", not \"plomira-planner\"" \
    -- --version 0.1.5 --platform linux-x86_64-deb "$deb_url" "$work/other-name.deb.minisig"
  expect 1 "error: platforms.linux-x86_64-deb.url: $work/other-arch.deb is not plomira-planner 0.1.5 for amd64: Architecture is \"arm64\", not \"amd64\"" \
    -- --version 0.1.5 --platform linux-x86_64-deb "$deb_url" "$work/other-arch.deb.minisig"
  expect 1 "error: platforms.linux-x86_64-deb.url: $work/other-version.deb is not plomira-planner 0.1.5 for amd64: Version is \"0.1.6\", not \"0.1.5\"" \
    -- --version 0.1.5 --platform linux-x86_64-deb "$deb_url" "$work/other-version.deb.minisig"
  expect 1 "error: platforms.linux-aarch64-deb.url: $work/good.deb is not plomira-planner 0.1.5 for arm64: Architecture is \"amd64\", not \"arm64\"" \
    -- --version 0.1.5 --platform linux-aarch64-deb "$deb_url" "$work/good.deb.minisig"
  "$tool" manifest --version 0.1.5 "${linux[@]}" --platform linux-x86_64-deb "$deb_url" \
    "$work/good.deb.minisig" --pubkey "$pki/minisign.pub" -o "$out" 2>/dev/null
  if ! python3 -c 'import json, sys; m = json.load(open(sys.argv[1])); assert sorted(m["platforms"]) == ["linux-x86_64-app", "linux-x86_64-deb"], m' "$out"; then
    echo "FAIL: the package's entry is not written beside the archive's"
    failures=$((failures + 1))
  fi
fi

# What is written: the bundle's version, the signature file's whole text in base64.
"$tool" manifest --bundle "$work/Plomira.app" --pub-date now "${linux[@]}" -o "$out" 2>/dev/null
if ! python3 - "$out" "$sig" <<'PY'
import base64, json, re, sys
manifest = json.load(open(sys.argv[1]))
assert manifest["version"] == "0.1.5", manifest
assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", manifest["pub_date"]), manifest
entry = manifest["platforms"]["linux-x86_64-app"]
assert entry["url"] == "https://dl.example/Plomira-0.1.5.tar.gz", entry
assert base64.b64decode(entry["signature"]) == open(sys.argv[2], "rb").read()
PY
then
  echo "FAIL: the written manifest is not as expected"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
