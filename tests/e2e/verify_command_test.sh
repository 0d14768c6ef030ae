#!/usr/bin/env bash
# verify_command_test.sh TOOL PKI_DIR: the release tool's verify command against signatures made by
# the reference minisign tool.
set -uo pipefail
tool=$1
pki=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect STATUS OUTPUT -- ARGS...: runs the tool and compares exit status and standard output.
expect() {
  local status=$1 output=$2
  shift 3
  local got got_status
  got=$("$tool" verify "$@" 2>/dev/null)
  got_status=$?
  if [[ $got_status != "$status" || $got != "$output" ]]; then
    echo "FAIL: verify $*: expected $status '$output', got $got_status '$got'"
    failures=$((failures + 1))
  fi
}

head -c 300000 /dev/urandom >"$work/archive.tar.gz"
minisign -S -s "$pki/minisign.key" -m "$work/archive.tar.gz" -x "$work/hashed.minisig" </dev/null >/dev/null
minisign -S -l -s "$pki/minisign.key" -m "$work/archive.tar.gz" -x "$work/legacy.minisig" </dev/null >/dev/null
minisign -S -s "$pki/other.key" -m "$work/archive.tar.gz" -x "$work/other.minisig" </dev/null >/dev/null
sed 's/$/\r/' "$work/hashed.minisig" >"$work/crlf.minisig"
cp "$work/archive.tar.gz" "$work/changed.tar.gz"
printf '\x00' | dd of="$work/changed.tar.gz" bs=1 seek=150000 conv=notrunc status=none
if cmp -s "$work/archive.tar.gz" "$work/changed.tar.gz"; then
  printf '\x01' | dd of="$work/changed.tar.gz" bs=1 seek=150000 conv=notrunc status=none
fi

expect 0 OK -- "$work/archive.tar.gz" --sig "$work/hashed.minisig" --pubkey "$pki/minisign.pub"
expect 0 OK -- "$work/archive.tar.gz" --sig "$work/legacy.minisig" --pubkey "$pki/minisign.pub"
expect 0 OK -- "$work/archive.tar.gz" --sig "$work/crlf.minisig" --pubkey "$pki/minisign.pub"
# The base64 forms are what the manifest and the build configuration carry.
expect 0 OK -- "$work/archive.tar.gz" --sig-base64 "$(base64 -w0 "$work/hashed.minisig")" \
  --pubkey-base64 "$(cat "$pki/minisign.pub.b64")"
expect 1 "The signature was created with a different key than the one provided" -- \
  "$work/archive.tar.gz" --sig "$work/other.minisig" --pubkey "$pki/minisign.pub"
expect 1 "The signature was created with a different key than the one provided" -- \
  "$work/archive.tar.gz" --sig "$work/hashed.minisig" --pubkey "$pki/other.pub"
for form in hashed legacy; do
  expect 1 "The signature verification failed" -- \
    "$work/changed.tar.gz" --sig "$work/$form.minisig" --pubkey "$pki/minisign.pub"
done
# The prehashed form reads the file in pieces: a file of fewer bytes, or of more, is refused too.
head -c 299999 "$work/archive.tar.gz" >"$work/short.tar.gz"
cat "$work/archive.tar.gz" <(printf x) >"$work/long.tar.gz"
for file in short long; do
  expect 1 "The signature verification failed" -- \
    "$work/$file.tar.gz" --sig "$work/hashed.minisig" --pubkey "$pki/minisign.pub"
done
expect 1 "Invalid base64 symbol 0x0A at offset 152" -- "$work/archive.tar.gz" \
  --sig "$work/hashed.minisig" --pubkey-base64 "$(cat "$pki/minisign.pub.b64")"$'\n'
expect 2 "" -- "$work/archive.tar.gz" --sig "$work/hashed.minisig"
expect 2 "" -- "$work/archive.tar.gz" --sig "$work/hashed.minisig" --sig-base64 x --pubkey "$pki/minisign.pub"
expect 2 "" -- "$work/missing" --sig "$work/hashed.minisig" --pubkey "$pki/minisign.pub"
expect 2 "" -- "$work" --sig "$work/hashed.minisig" --pubkey "$pki/minisign.pub"

exit $((failures > 0))
