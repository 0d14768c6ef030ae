#!/usr/bin/env bash
# feed_check_command_test.sh TOOL PKI_DIR SERVER_SCRIPT: the release tool's check command against a
# loopback HTTPS feed served with the test CA.
set -uo pipefail
tool=$1
pki=$2
server_script=$3
work=$(mktemp -d)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0

cat >"$work/routes.json" <<'JSON'
{
  "/flat.json": {"body": "{\"version\":\"0.2.0\",\"url\":\"https://dl.example/Plomira-0.2.0.tar.gz\",\"signature\":\"c2ln\"}"},
  "/map.json": {"body": "{\"version\":\"v0.3.0\",\"platforms\":{\"darwin-x86_64\":{\"url\":\"https://dl.example/mac.tar.gz\",\"signature\":\"bWFj\"}}}"},
  "/none": {"status": 204},
  "/halted.json": {"body": "{\"version\":\"0.2.0\",\"url\":\"https://dl.example/Plomira-0.2.0.tar.gz\",\"signature\":\"c2ln\",\"rollout\":0}"},
  "/typo.json": {"body": "{\"version\":\"0.2.0\",\"url\":\"https://dl.example/Plomira-0.2.0.tar.gz\",\"signature\":\"c2ln\",\"rollout\":\"50%\"}"},
  "/q": {"body": "{\"version\":\"0.1.0\",\"url\":\"https://dl.example/old.tar.gz\",\"signature\":\"c2ln\"}"}
}
JSON
python3 "$server_script" --cert "$pki/server.pem" --port-file "$work/port" \
  --routes "$work/routes.json" --log "$work/requests.log" >/dev/null &
server_pid=$!
for _ in $(seq 1 200); do [[ -s $work/port ]] && break; sleep 0.05; done
if [[ ! -s $work/port ]]; then
  echo "FAIL: the test server did not start"
  exit 1
fi
feed="https://localhost:$(cat "$work/port")"

# expect STATUS OUTPUT -- ARGS...: runs `check` and compares exit status and standard output.
expect() {
  local status=$1 output=$2
  shift 3
  local got got_status
  got=$("$tool" check "$@" 2>/dev/null)
  got_status=$?
  if [[ $got_status != "$status" || $got != "$output" ]]; then
    echo "FAIL: check $*: expected $status '$output', got $got_status '$got'"
    failures=$((failures + 1))
  fi
}

ca=(--cacert "$pki/ca.pem")
expect 0 "newer 0.2.0 https://dl.example/Plomira-0.2.0.tar.gz
rollout 100" -- "$feed/flat.json" "${ca[@]}"
# The share the release is offered to now: the maker sees the release even while it is halted.
expect 0 "newer 0.2.0 https://dl.example/Plomira-0.2.0.tar.gz
rollout 0" -- "$feed/halted.json" "${ca[@]}"
expect 1 'error: invalid type: string "50%", expected an integer from 0 to 100' -- "$feed/typo.json" "${ca[@]}"
expect 0 "nothing" -- "$feed/flat.json" "${ca[@]}" --current-version 0.2.0
expect 0 "nothing" -- "$feed/flat.json" "${ca[@]}" --current-version 0.2.0+1
expect 0 "nothing" -- "$feed/none" "${ca[@]}"
expect 0 "newer 0.3.0 https://dl.example/mac.tar.gz
rollout 100" -- "$feed/map.json" "${ca[@]}" --os darwin
expect 1 'error: None of the fallback platforms `["linux-x86_64-app", "linux-x86_64"]` were found in the response `platforms` object' \
  -- "$feed/map.json" "${ca[@]}"
# The package's copies ask for their package alone; without one they are offered nothing.
expect 0 "nothing" -- "$feed/map.json" "${ca[@]}" --arch aarch64 --bundle-type deb
expect 1 'error: Could not fetch a valid release JSON from the remote' -- "$feed/missing" "${ca[@]}"
expect 1 'error: The configured updater endpoint must use a secure protocol like `https`.' \
  -- "http://localhost:1/flat.json" "${ca[@]}"
expect 2 "" -- "$feed/flat.json" --current-version 1.0
expect 2 "" -- "$feed/flat.json" --bogus

# Without --cacert only the system store is trusted, which does not know the test CA.
got=$("$tool" check "$feed/flat.json" 2>/dev/null)
if [[ $? != 1 || $got != "error: "* ]]; then
  echo "FAIL: the test CA must not be trusted without --cacert, got '$got'"
  failures=$((failures + 1))
fi

# Headers and the version placeholder reach the server as the program would send them.
: >"$work/requests.log"
expect 0 "nothing" -- "$feed/q?v={{current_version}}&t={{target}}" "${ca[@]}" \
  --current-version 0.1.0+7 --header "X-Channel: beta"
if ! python3 - "$work/requests.log" <<'PY'
import json, sys
entries = [json.loads(line) for line in open(sys.argv[1])]
assert len(entries) == 1, entries
entry = entries[0]
assert entry["query"] == "v=0.1.0%2B7&t=linux", entry["query"]
headers = {k.lower(): v for k, v in entry["headers"]}
assert headers.get("x-channel") == "beta", headers
assert headers.get("accept") == "application/json", headers
assert headers.get("user-agent", "").startswith("plomira-updater/"), headers
PY
then
  echo "FAIL: the request did not arrive as expected"
  failures=$((failures + 1))
fi

# --verify-downloads fetches every listed archive and verifies it with the program's own code.
head -c 200000 /dev/urandom >"$work/good.tar.gz"
cp "$work/good.tar.gz" "$work/foreign.tar.gz"
minisign -S -s "$pki/minisign.key" -m "$work/good.tar.gz" </dev/null >/dev/null
minisign -S -s "$pki/other.key" -m "$work/foreign.tar.gz" </dev/null >/dev/null
"$tool" manifest --version 0.2.0 -o "$work/all-good.json" \
  --platform linux-x86_64-app "$feed/good.tar.gz" "$work/good.tar.gz.minisig"
"$tool" manifest --version 0.2.0 -o "$work/mixed.json" \
  --platform linux-x86_64-app "$feed/good.tar.gz" "$work/good.tar.gz.minisig" \
  --platform darwin-x86_64-app "$feed/foreign.tar.gz" "$work/foreign.tar.gz.minisig" \
  --platform darwin-x86_64 "$feed/gone.tar.gz" "$work/good.tar.gz.minisig"
# A package key's download must also be this program's package of the release.
mkdir -p "$work/package/DEBIAN"
printf 'Package: plomira-planner\nVersion: 0.2.0\nArchitecture: amd64\nMaintainer: T <t@example.org>\nDescription: t\n' \
  >"$work/package/DEBIAN/control"
dpkg-deb --root-owner-group -b "$work/package" "$work/good.deb" >/dev/null
minisign -S -s "$pki/minisign.key" -m "$work/good.deb" </dev/null >/dev/null
# Written by hand: the manifest command refuses a package of another processor, and an archive,
# under a package key.
tar_sig=$(base64 -w0 "$work/good.tar.gz.minisig")
deb_sig=$(base64 -w0 "$work/good.deb.minisig")
printf '{"version":"0.2.0","platforms":{"linux-x86_64-app":{"url":"%s","signature":"%s"},"linux-x86_64-deb":{"url":"%s","signature":"%s"},"linux-aarch64-deb":{"url":"%s","signature":"%s"}}}' \
  "$feed/good.tar.gz" "$tar_sig" "$feed/good.deb" "$deb_sig" "$feed/good.deb" "$deb_sig" \
  >"$work/packages.json"
printf '{"version":"0.2.0","platforms":{"linux-x86_64-deb":{"url":"%s","signature":"%s"}}}' \
  "$feed/good.tar.gz" "$tar_sig" >"$work/archive-as-package.json"
cat >"$work/routes.json" <<JSON
{
  "/all-good.json": {"body_file": "$work/all-good.json"},
  "/packages.json": {"body_file": "$work/packages.json"},
  "/archive-as-package.json": {"body_file": "$work/archive-as-package.json"},
  "/good.deb": {"body_file": "$work/good.deb"},
  "/mixed.json": {"body_file": "$work/mixed.json"},
  "/good.tar.gz": {"body_file": "$work/good.tar.gz"},
  "/foreign.tar.gz": {"body_file": "$work/foreign.tar.gz"},
  "/none": {"status": 204}
}
JSON
key=(--pubkey "$pki/minisign.pub")
expect 0 "newer 0.2.0 $feed/good.tar.gz
rollout 100
verified linux-x86_64-app $feed/good.tar.gz" -- "$feed/all-good.json" "${ca[@]}" --verify-downloads "${key[@]}"
# Offered or not, every archive is checked.
expect 0 "nothing
verified linux-x86_64-app $feed/good.tar.gz" \
  -- "$feed/all-good.json" "${ca[@]}" --current-version 0.2.0 --verify-downloads "${key[@]}"
expect 1 "newer 0.2.0 $feed/good.tar.gz
rollout 100
error: darwin-x86_64 $feed/gone.tar.gz: Download request failed with status: \`404 Not Found\`
error: darwin-x86_64-app $feed/foreign.tar.gz: The signature was created with a different key than the one provided
verified linux-x86_64-app $feed/good.tar.gz" -- "$feed/mixed.json" "${ca[@]}" --verify-downloads "${key[@]}"
# Without --pubkey the key is the one built into the tool, as in the program of the same build.
expect 1 "newer 0.2.0 $feed/good.tar.gz
rollout 100
error: linux-x86_64-app $feed/good.tar.gz: The signature was created with a different key than the one provided" \
  -- "$feed/all-good.json" "${ca[@]}" --verify-downloads
expect 0 "nothing" -- "$feed/none" "${ca[@]}" --verify-downloads "${key[@]}"
if [[ $(dpkg --print-architecture) == amd64 ]]; then
  expect 1 "newer 0.2.0 $feed/good.deb
rollout 100
error: linux-aarch64-deb $feed/good.deb: the download is not plomira-planner 0.2.0 for arm64: Architecture is \"amd64\", not \"arm64\"
verified linux-x86_64-app $feed/good.tar.gz
verified linux-x86_64-deb $feed/good.deb" \
    -- "$feed/packages.json" "${ca[@]}" --bundle-type deb --verify-downloads "${key[@]}"
  expect 1 "newer 0.2.0 $feed/good.tar.gz
rollout 100
error: linux-x86_64-deb $feed/good.tar.gz: the download is no Debian package" \
    -- "$feed/archive-as-package.json" "${ca[@]}" --bundle-type deb --verify-downloads "${key[@]}"
fi
expect 2 "" -- "$feed/all-good.json" "${ca[@]}" "${key[@]}"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
