#!/usr/bin/env bash
# pack_install_commands_test.sh TOOL: packs a bundle with the release tool, reads it back with GNU
# tar, installs it over a bundle of another name, and installs a broken archive.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

release="$work/source/Plomira Next.app"
mkdir -p "$release/Contents/MacOS" "$release/Contents/Resources"
printf '#!/bin/sh\necho next\n' >"$release/Contents/MacOS/plomira-planner"
chmod 0755 "$release/Contents/MacOS/plomira-planner"
# An install takes only a bundle that names (or holds) a startable executable.
printf '<plist version="1.0"><dict><key>CFBundleExecutable</key><string>plomira-planner</string></dict></plist>\n' \
  >"$release/Contents/Info.plist"
head -c 200000 /dev/urandom >"$release/Contents/Resources/blob"
ln -s MacOS/plomira-planner "$release/Contents/launcher"
touch -d '2001-02-03 04:05:06' "$release/Contents/Resources/blob"

# A tree made under a loose umask: the archive must not carry its group- and world-writable modes.
mkdir "$release/Contents/Loose"
printf 'loose\n' >"$release/Contents/Loose/data"
printf '#!/bin/sh\n' >"$release/Contents/Loose/tool"
chmod 0777 "$release/Contents/Loose" "$release/Contents/Loose/tool"
chmod 0666 "$release/Contents/Loose/data"
chmod 0775 "$release"

"$tool" pack "$release/" -o "$work/release.tar.gz" || fail "pack exited $?"
# "MODE NAME" for every entry.
modes=$(tar -tvzf "$work/release.tar.gz" | awk '{m = $1; for (i = 1; i <= 5; i++) $i = ""; sub(/^ +/, ""); print m, $0}')
for expected in 'drwxr-xr-x Plomira Next.app/' 'drwxr-xr-x Plomira Next.app/Contents/Loose/' \
  '-rwxr-xr-x Plomira Next.app/Contents/Loose/tool' '-rw-r--r-- Plomira Next.app/Contents/Loose/data' \
  '-rwxr-xr-x Plomira Next.app/Contents/MacOS/plomira-planner'; do
  grep -qxF -- "$expected" <<<"$modes" || fail "not '$expected' in: $modes"
done
listing=$(tar -tzf "$work/release.tar.gz")
[[ $(head -n1 <<<"$listing") == "Plomira Next.app/" ]] || fail "top entry: $(head -n1 <<<"$listing")"
grep -qx 'Plomira Next.app/Contents/Resources/blob' <<<"$listing" || fail "blob missing from: $listing"
mkdir "$work/gnu" && tar -xzf "$work/release.tar.gz" -C "$work/gnu"
diff -r --no-dereference "$release" "$work/gnu/Plomira Next.app" || fail "GNU tar reads back something else"
[[ $(stat -c %Y "$work/gnu/Plomira Next.app/Contents/Resources/blob") == $(stat -c %Y "$release/Contents/Resources/blob") ]] ||
  fail "modification time not kept"

installed="$work/apps/Plomira.app"
mkdir -p "$installed/Contents/MacOS" "$work/tmp"
echo old >"$installed/Contents/MacOS/plomira-planner"
out=$(TMPDIR="$work/tmp" "$tool" install "$work/release.tar.gz" "$installed")
status=$?
[[ $status == 0 && $out == OK ]] || fail "install: $status '$out'"
diff -r --no-dereference "$release" "$installed" || fail "installed bundle differs from the release"
[[ -z $(ls -A "$work/tmp") ]] || fail "temporary directories left: $(ls -A "$work/tmp")"

cp -a "$installed" "$work/before.app"
head -c 20 "$work/release.tar.gz" >"$work/broken.tar.gz"
head -c 5000 /dev/urandom >>"$work/broken.tar.gz"
out=$(TMPDIR="$work/tmp" "$tool" install "$work/broken.tar.gz" "$installed")
status=$?
[[ $status == 1 && -n $out && $out != OK ]] || fail "broken archive: $status '$out'"
diff -r --no-dereference "$work/before.app" "$installed" || fail "a failed install changed the bundle"
[[ -z $(ls -A "$work/tmp") ]] || fail "temporary directories left after failure"

((failures == 0)) && echo "all pack and install checks passed"
exit $((failures > 0))
