#!/usr/bin/env bash
# rollout_command_test.sh TOOL PKI_DIR: the release tool writes the rollout share (manifest
# --rollout) and changes it in a published manifest (rollout FEED.json N), keeping every other
# member, and refuses anything but a whole percentage without touching the file.
set -uo pipefail
tool=$1
pki=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
feed=$work/latest.json

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

head -c 100 /dev/urandom >"$work/Plomira-0.1.5.tar.gz"
minisign -S -s "$pki/minisign.key" -m "$work/Plomira-0.1.5.tar.gz" </dev/null >/dev/null
sig=$work/Plomira-0.1.5.tar.gz.minisig
linux=(--platform linux-x86_64-app https://dl.example/Plomira-0.1.5.tar.gz "$sig")

# member FILE: the "rollout" member as Python prints it ("absent" when there is none).
member() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("rollout", "absent"))' "$1"
}

# manifest --rollout: written as a JSON integer; without it, no member (everyone).
for percent in 0 25 100; do
  "$tool" manifest --version 0.1.5 "${linux[@]}" --rollout "$percent" -o "$feed" ||
    fail "manifest --rollout $percent"
  [[ $(member "$feed") == "$percent" ]] || fail "manifest --rollout $percent wrote $(member "$feed")"
done
"$tool" manifest --version 0.1.5 "${linux[@]}" -o "$feed" || fail "manifest without --rollout"
[[ $(member "$feed") == absent ]] || fail "manifest without --rollout wrote $(member "$feed")"
for percent in 101 -1 2.5 50% +5 " 5" 0x10 ""; do
  rm -f "$feed"
  err=$("$tool" manifest --version 0.1.5 "${linux[@]}" --rollout "$percent" -o "$feed" 2>&1)
  status=$?
  [[ $status == 1 && $err == "error: rollout: \"$percent\" is not a percentage (a whole number from 0 to 100)" && ! -e $feed ]] ||
    fail "manifest --rollout '$percent': $status '$err'"
done

# rollout FEED.json N: 5, 25, 100, then halted; the other members stay as they were, in order.
python3 - "$feed" <<'PY'
import json, sys
manifest = {"version": "0.1.5", "notes": "Nieuw", "x-extra": {"kept": [1, 2]}, "url": "https://dl.example/a",
            "signature": "c2ln"}
json.dump(manifest, open(sys.argv[1], "w"))
PY
before=$(python3 -c 'import json, sys; m = json.load(open(sys.argv[1])); print(json.dumps(m))' "$feed")
for percent in 5 25 100 0; do
  out=$("$tool" rollout "$feed" "$percent") || fail "rollout $percent"
  [[ $out == "rollout $percent" ]] || fail "rollout $percent printed '$out'"
  [[ $(member "$feed") == "$percent" ]] || fail "rollout $percent left $(member "$feed")"
done
if ! python3 - "$feed" "$before" <<'PY'
import json, sys
now = json.load(open(sys.argv[1]))
before = json.loads(sys.argv[2])
assert now.pop("rollout") == 0, now
assert list(now.items()) == list(before.items()), (now, before)
PY
then
  fail "rollout changed other members"
fi
[[ $(ls "$work" | grep -c rollout) == 0 ]] || fail "a temporary file was left: $(ls "$work")"

# Refused, the file unchanged: no whole percentage, a file that is no manifest, the wrong arguments.
cp "$feed" "$work/kept.json"
for percent in 101 50% 2.5 ""; do
  err=$("$tool" rollout "$feed" "$percent" 2>&1)
  [[ $? == 1 && $err == "error: rollout: \"$percent\" is not a percentage"* ]] ||
    fail "rollout '$percent' was not refused: '$err'"
done
cmp -s "$feed" "$work/kept.json" || fail "a refused rollout changed the file"
printf '{"version":"0.1.5","url":"https://dl.example/a","signature":"c2ln","rollout":"50%%"}' >"$work/typo.json"
cp "$work/typo.json" "$work/typo-kept.json"
err=$("$tool" rollout "$work/typo.json" 10 2>&1)
[[ $? == 1 && $err == "error: $work/typo.json is not a manifest the program reads: invalid type: string \"50%\""* ]] ||
  fail "a broken manifest was not refused: '$err'"
cmp -s "$work/typo.json" "$work/typo-kept.json" || fail "a refused manifest was changed"
err=$("$tool" rollout "$work/missing.json" 10 2>&1)
[[ $? == 1 && $err == "error: cannot read $work/missing.json" ]] || fail "a missing file: '$err'"
"$tool" rollout "$feed" >/dev/null 2>&1
[[ $? == 2 ]] || fail "rollout without a percentage is no usage error"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
