# Shared by scripts/install and scripts/uninstall: where an installation goes, and small helpers.

icon_sizes=(32x32 128x128 256x256)
declare -A icon_files=([32x32]=32x32.png [128x128]=128x128.png [256x256]=128x128@2x.png)

# layout user|system: sets app_dir, applications_dir and icons_dir.
layout() {
  if [ "$1" = system ]; then
    app_dir=/opt/plomira
    applications_dir=/usr/share/applications
    icons_dir=/usr/share/icons/hicolor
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
