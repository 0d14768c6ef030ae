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

# run_headless ARGS...: the program on a private Xvfb with a window manager; xdotool answers the
# question with "Nu installeren" (its default button) and ImageMagick takes the screenshots.
run_headless() {
  local displayfile question window pid shots=() deadline
  displayfile=$(mktemp)
  # -noreset: the relaunched program connects as the old one leaves, which would reset the server.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$displayfile" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  echo "no desktop here: the demo runs on the virtual display $DISPLAY"

  "$program" "$@" &
  pid=$!
  question=""
  deadline=$((SECONDS + 180))
  while [ -z "$question" ] && ((SECONDS < deadline)); do
    question=$(xdotool search --onlyvisible --name '^Plomira-update beschikbaar$' 2>/dev/null | head -n1) || true
    sleep 0.5
  done
  if [ -z "$question" ]; then
    echo "the update question did not appear" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  sleep 2  # let the page behind it paint
  import -window root "$state/screenshot-question.png"
  shots+=("$state/screenshot-question.png")
  xdotool windowfocus --sync "$question" key --clearmodifiers Return
  wait "$pid" || return $?
  echo "0.1.4 ended to make way for the update"

  deadline=$((SECONDS + 180))
  until grep -q "^GET /report?version=$next" "$state/requests.log" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      echo "the relaunched $next did not show its page" >&2
      return 1
    fi
    sleep 0.5
  done
  sleep 2
  import -window root "$state/screenshot-updated.png"
  shots+=("$state/screenshot-updated.png")
  # The relaunched program ends as a session's end would end it.
  for exe in /proc/[0-9]*/exe; do
    if [ "$(readlink "$exe" 2>/dev/null)" = "$program" ]; then
      pid=${exe#/proc/}
      kill -TERM "${pid%/exe}" 2>/dev/null || true
    fi
  done
  echo "screenshots:"
  printf '  %s\n' "${shots[@]}"
}

: >"$state/requests.log"  # this run's requests only
python3 demo/server.py --root "$site" --cert "$state/server.pem" --key "$state/server.key" \
  --port "$port" --log "$state/requests.log" >/dev/null &
server=$!
xvfb="" wm=""
trap 'kill "$server" $wm $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do  # the check below needs the host listening
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
echo "demo maker host: $origin/desktop (requests in demo/state/requests.log)"

# What an installed 0.1.4 will conclude from the feed.
"$release_tool" check "$origin/downloads/updates/latest.json" --current-version 0.1.4 \
  --cacert "$state/ca.pem"

status=0
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$program" "$@" || status=$?
  echo "the program ended with status $status"
else
  # No desktop: the demo runs on a virtual display of its own, answers the question itself and
  # leaves screenshots of the question and of the relaunched version.
  run_headless "$@" || status=$?
fi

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
