# Shared by scripts/install and scripts/uninstall: where an installation goes, and small helpers.

icon_sizes=(32x32 128x128 256x256)
declare -A icon_files=([32x32]=32x32.png [128x128]=128x128.png [256x256]=128x128@2x.png)

# layout user|system: sets app_dir, applications_dir, icons_dir and actions_dir (the polkit action
# of the administrator's update: system-wide only, empty for a user).
layout() {
  actions_dir=""
  if [ "$1" = system ]; then
    app_dir=/opt/plomira
    applications_dir=/usr/share/applications
    icons_dir=/usr/share/icons/hicolor
    actions_dir=/usr/share/polkit-1/actions
  else
    local data=${XDG_DATA_HOME:-}
    # A relative XDG_DATA_HOME is invalid and ignored, as every desktop does.
    [[ $data == /* ]] || data=$HOME/.local/share
    app_dir=$data/plomira
    applications_dir=$data/applications
    icons_dir=$data/icons/hicolor
  fi
}

# plist_value FILE KEY: the string under KEY in a property list, or nothing.
plist_value() {
  python3 - "$1" "$2" <<'PY'
import plistlib, sys
try:
    with open(sys.argv[1], "rb") as f:
        value = plistlib.load(f).get(sys.argv[2], "")
except Exception:
    value = ""
print(value if isinstance(value, str) else "")
PY
}

# desktop_exec_quote ARG: ARG as one argument of a launcher's Exec line. Inside double quotes " ` $
# and \ are escaped, % is doubled (it starts field codes), and the string escaping of launcher
# values doubles every backslash once more.
desktop_exec_quote() {
  local arg=$1
  arg=${arg//\\/\\\\}
  arg=${arg//\"/\\\"}
  arg=${arg//\`/\\\`}
  arg=${arg//\$/\\\$}
  arg=${arg//%/%%}
  arg=\"$arg\"
  printf '%s' "${arg//\\/\\\\}"
}

# record_file MANIFEST PATH: notes PATH with its checksum in an installation's list of files.
record_file() {
  local sum
  sum=$(sha256sum <"$2")
  printf 'file=%s %s\n' "${sum%% *}" "$2" >>"$1"
}

# recorded_file_sum MANIFEST PATH: the checksum MANIFEST records for PATH, or nothing.
recorded_file_sum() {
  [ -f "$1" ] || return 0
  local line
  while IFS= read -r line; do
    if [[ $line == file=* && ${line#file=* } == "$2" ]]; then
      line=${line#file=}
      printf '%s' "${line%% *}"
      return 0
    fi
  done <"$1"
}

# recorded_unchanged MANIFEST PATH: PATH is a file MANIFEST records and it has not changed since.
recorded_unchanged() {
  local recorded actual
  recorded=$(recorded_file_sum "$1" "$2")
  [ -n "$recorded" ] && [ -f "$2" ] && [ ! -L "$2" ] || return 1
  actual=$(sha256sum <"$2")
  [ "${actual%% *}" = "$recorded" ]
}
