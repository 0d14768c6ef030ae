# The bundle folder and how the maintainer scripts keep it to the package's own files. The
# program's self-update changes and adds files inside the bundle, and an update that was
# interrupted leaves hidden folders beside it whose names begin with .plomira_; dpkg knows none of
# them. Nothing here follows a symbolic link: find does not, and rm removes a link itself.
app_dir=@APP_DIR@
bundle=$app_dir/Plomira.app

# Removes from the bundle every entry the installed package does not own, and every symbolic link,
# so that dpkg then unpacks or removes exactly its own files and never writes through a link.
keep_only_package_files() {
  if [ -L "$app_dir" ] || [ ! -d "$app_dir" ]; then return 0; fi
  if [ -L "$bundle" ] || { [ -e "$bundle" ] && [ ! -d "$bundle" ]; }; then
    rm -f -- "$bundle"
    return 0
  fi
  [ -d "$bundle" ] || return 0
  local -A owned=()
  local path entries=()
  while IFS= read -r path; do owned[$path]=1; done < <(dpkg-query -L @PACKAGE@ 2>/dev/null || true)
  # Listed completely before anything goes, deepest first.
  mapfile -d '' entries < <(find "$bundle" -mindepth 1 -depth -print0)
  for path in "${entries[@]}"; do
    if [ -L "$path" ] || [ -z "${owned[$path]:-}" ]; then rm -rf -- "$path"; fi
  done
}

remove_update_leftovers() {
  [ -L "$app_dir" ] && return 0
  local leftover
  for leftover in "$app_dir"/.plomira_*; do
    if [ -e "$leftover" ] || [ -L "$leftover" ]; then rm -rf -- "$leftover"; fi
  done
}
