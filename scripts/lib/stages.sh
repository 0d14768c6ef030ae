# Times the stages of a long command and prints one line per stage when the command ends, also
# when a stage fails (that one is marked). Source it, then run each stage as
#   stage NAME command [ARG...]
# under `set -e`.

_stage_lines=()
_stage_name=""
_stage_started=0
_stage_title=${STAGE_TITLE:-$(basename "$0")}

_stage_clock() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

stage() {
  _stage_name=$1
  shift
  _stage_started=$SECONDS
  echo "== $_stage_title: $_stage_name"
  "$@"
  _stage_lines+=("$(printf '%-14s %8s' "$_stage_name" "$(_stage_clock $((SECONDS - _stage_started)))")")
  _stage_name=""
}

_stage_summary() {
  local status=$?
  if [ -n "$_stage_name" ]; then
    _stage_lines+=("$(printf '%-14s %8s  FAILED' "$_stage_name" "$(_stage_clock $((SECONDS - _stage_started)))")")
  fi
  echo "== $_stage_title: time per stage (load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores)"
  local line
  for line in "${_stage_lines[@]}"; do
    echo "   $line"
  done
  printf '   %-14s %8s\n' "total" "$(_stage_clock "$SECONDS")"
  return "$status"
}
trap _stage_summary EXIT
