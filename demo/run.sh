#!/usr/bin/env bash
# Runs the demo of the whole update loop on loopback: a local HTTPS maker host with its own
# certificate authority serves the planner page and a signed 0.1.5 release; an installed 0.1.4
# program finds it at start, asks, installs it over its own bundle and relaunches as 0.1.5.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
state=$root/demo/state
port=18440
origin="https://localhost:$port"
next=0.1.5

# The authority, server certificate and signing key are made once and kept between runs.
if [ ! -f "$state/done" ]; then
  bash tests/fixtures/make-pki.sh "$state"
fi

# One configure builds the installed program (0.1.4), the same program at the next version (the
# release) and the release tool.
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOMIRA_BUILD_TESTS=OFF -DPLOMIRA_BUILD_BENCH=OFF \
  -DPLOMIRA_ORIGIN="$origin" \
  -DPLOMIRA_EXTRA_CA="$state/ca.pem" \
  -DPLOMIRA_PUBKEY="$(cat "$state/minisign.pub.b64")" \
  -DPLOMIRA_NEXT_VERSION="$next" >/dev/null
cmake --build build-demo -j"$(nproc)" --target plomira-planner plomira-planner-next plomira-release
release_tool=$root/build-demo/plomira-release

# A fresh installed copy and a fresh site on every run: the update replaces the installed bundle,
# so without this the loop could be shown only once.
installed=$state/installed/Plomira.app
program=$installed/Contents/MacOS/plomira-planner
site=$state/site
rm -rf "$state/installed" "$site"
mkdir -p "$state/installed" "$site/downloads/updates"
cp -a build-demo/Plomira.app "$installed"
cp -a demo/site/. "$site/"

# Publish the release the way RELEASING.md does: pack, sign, write the manifest.
archive=Plomira-$next-linux-x86_64.tar.gz
"$release_tool" pack build-demo/next/Plomira.app -o "$site/downloads/$archive"
minisign -S -s "$state/minisign.key" -m "$site/downloads/$archive" \
  -t "Plomira $next linux-x86_64" </dev/null >/dev/null
"$release_tool" manifest --version "$next" --pub-date now \
  --notes "Snellere weekplanning en een nieuwe versie-aanduiding onderaan de pagina." \
  --platform linux-x86_64-app "$origin/downloads/$archive" "$site/downloads/$archive.minisig" \
  -o "$site/downloads/updates/latest.json"

python3 demo/server.py --root "$site" --cert "$state/server.pem" --key "$state/server.key" \
  --port "$port" --log "$state/requests.log" >/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do  # the check below needs the host listening
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "demo maker host: $origin/desktop (requests in demo/state/requests.log)"

# What an installed 0.1.4 will conclude from the feed.
"$release_tool" check "$origin/downloads/updates/latest.json" --current-version 0.1.4 \
  --cacert "$state/ca.pem"

status=0
"$program" "$@" || status=$?
echo "the program ended with status $status"

# After an update the old process exits and the new version starts from the same path, detached
# from this script: keep the host up while any process of the installed program still runs.
running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$program" ] && return 0
  done
  return 1
}
sleep 1  # let a relaunch come up before the first look
while running; do sleep 1; done
echo "no installed program runs any more; stopping the demo host"
exit "$status"
