#!/usr/bin/env bash
# Runs the demo: a local HTTPS maker host on loopback with its own certificate authority, and a
# demo build of the program that trusts that authority and opens the host's planner page.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
state=$root/demo/state
port=18440

if [ ! -f "$state/done" ]; then
  bash tests/fixtures/make-pki.sh "$state"
fi

cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOMIRA_BUILD_TESTS=OFF -DPLOMIRA_BUILD_BENCH=OFF \
  -DPLOMIRA_ORIGIN="https://localhost:$port" \
  -DPLOMIRA_EXTRA_CA="$state/ca.pem" \
  -DPLOMIRA_PUBKEY="$(cat "$state/minisign.pub.b64")" >/dev/null
cmake --build build-demo -j"$(nproc)" --target plomira-planner

python3 demo/server.py --root demo/site --cert "$state/server.pem" --key "$state/server.key" \
  --port "$port" --log "$state/requests.log" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
echo "demo maker host: https://localhost:$port/desktop (requests in demo/state/requests.log)"

status=0
build-demo/Plomira.app/Contents/MacOS/plomira-planner "$@" || status=$?
echo "the program ended with status $status"
exit "$status"
