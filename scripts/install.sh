#!/bin/sh
# Installs the KiCad plugin for every KiCad set up in this user's home, or
# removes it again.
#   scripts/install.sh BUILD_DIR        install the files `cmake --install BUILD_DIR` lays out
#   scripts/install.sh --uninstall      remove them again
#   scripts/install.sh --targets        print the plugin folders an install would use
#
# A KiCad is "set up" when its per-user configuration folder has a version
# folder: ~/.config/kicad/<version>/ ($XDG_CONFIG_HOME respected) for the
# native KiCad, ~/.var/app/org.kicad.KiCad/config/kicad/<version>/ for the
# Flatpak.  Each gets the plugin in its own plugins folder,
# <data>/kicad/<version>/plugins/com.quorvane.grix, because each KiCad reads
# only its own, and because grix finds KiCad's settings by the version
# folder in its own path.  With no KiCad set up, the newest KiCad's folder is
# used.  KICAD_VERSION=9.0 picks one version; PLUGIN_DIR=<folder> the plugin
# folder itself.
#
# Every install writes the list of the files it placed into the folder
# (.grix-installed); uninstall removes those files and nothing else, and only
# from a folder whose plugin.json is grix's own: a wrong PLUGIN_DIR (KiCad's
# plugins folder, another plugin) loses nothing.
set -eu

ID=com.quorvane.grix
FLATPAK=org.kicad.KiCad
NEWEST=10.0   # the newest KiCad release; its folder is used when none is set up
OLDEST=9.0    # the first KiCad with IPC plugins: older version folders are passed over
MANIFEST=.grix-installed

config_home=${XDG_CONFIG_HOME:-$HOME/.config}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
flatpak_home=$HOME/.var/app/$FLATPAK

say() { printf '%s\n' "$*"; }
fail() { printf 'install.sh: %s\n' "$*" >&2; exit 1; }

# True when $1 names a KiCad version folder: digits and dots, at least one dot.
is_version() {
  case $1 in
    '' | *[!0-9.]* | .* | *. ) return 1 ;;
    *.*) return 0 ;;
    *) return 1 ;;
  esac
}

# True when version $1 >= version $2, compared number by number (10.0 > 9.0).
version_at_least() {
  [ "$(printf '%s\n%s\n' "$1" "$2" | sort -t. -k1,1n -k2,2n -k3,3n | head -n1)" = "$2" ]
}

# True when a folder on the path $1 is named like a KiCad version.
has_version_folder() {
  rest=$1
  while [ "$rest" != / ] && [ "$rest" != . ]; do
    is_version "$(basename "$rest")" && return 0
    rest=$(dirname "$rest")
  done
  return 1
}

# The KiCad version folders under the configuration folder $1, oldest first.
versions_in() {
  [ -d "$1" ] || return 0
  for path in "$1"/*/; do
    [ -d "$path" ] || continue
    v=$(basename "$path")
    is_version "$v" && version_at_least "$v" "$OLDEST" && say "$v"
  done | sort -t. -k1,1n -k2,2n -k3,3n
}

# The plugin folders to install into, one per line.
targets() {
  if [ -n "${PLUGIN_DIR:-}" ]; then
    say "$PLUGIN_DIR"
    return
  fi
  found=""
  for home in native flatpak; do
    if [ $home = native ]; then cfg=$config_home/kicad data=$data_home/kicad
    else cfg=$flatpak_home/config/kicad data=$flatpak_home/data/kicad; fi
    if [ -n "${KICAD_VERSION:-}" ]; then
      versions=""
      [ -d "$cfg/$KICAD_VERSION" ] && versions=$KICAD_VERSION
    else
      versions=$(versions_in "$cfg")
    fi
    for v in $versions; do
      say "$data/$v/plugins/$ID"
      found=1
    done
  done
  [ -n "$found" ] || say "$data_home/kicad/${KICAD_VERSION:-$NEWEST}/plugins/$ID"
}

# The plugin folders an uninstall looks at: PLUGIN_DIR, or every version's.
installed_folders() {
  if [ -n "${PLUGIN_DIR:-}" ]; then
    say "$PLUGIN_DIR"
    return
  fi
  for data in "$data_home/kicad" "$flatpak_home/data/kicad"; do
    for path in "$data"/${KICAD_VERSION:-*}/plugins/$ID; do
      [ -d "$path" ] && say "$path"
    done
  done
  return 0
}

# True when the folder $1 holds grix's own plugin.json.
is_ours() {
  grep -q "\"identifier\"[[:space:]]*:[[:space:]]*\"$ID\"" "$1/plugin.json" 2>/dev/null
}

# A short name of the KiCad a plugin folder belongs to, for the messages.
kicad_of() {
  v=$(basename "$(dirname "$(dirname "$1")")")
  is_version "$v" || { say "the folder you chose"; return; }
  case $1 in "$flatpak_home"/*) say "KiCad $v (Flatpak)" ;; *) say "KiCad $v" ;; esac
}

# Removes what an earlier install placed in $1 (listed in its manifest), then
# the folders that became empty.  Other files stay.  Returns 1 and says why
# when the folder is not grix's to clean.
remove_from() {
  dest=$1
  if ! is_ours "$dest"; then
    say "left $dest alone: its plugin.json is not grix's" >&2
    return 1
  fi
  if [ ! -f "$dest/$MANIFEST" ]; then
    say "left $dest alone: it has no $MANIFEST listing what was installed; remove it by hand" >&2
    return 1
  fi
  while IFS= read -r rel; do
    case $rel in '' | /* | ../* | */../* | *.. ) continue ;; esac
    rm -f "$dest/$rel"
    dir=$(dirname "$rel")
    while [ "$dir" != . ]; do
      rmdir "$dest/$dir" 2>/dev/null || break
      dir=$(dirname "$dir")
    done
  done <"$dest/$MANIFEST"
  rm -f "$dest/$MANIFEST"
  rmdir "$dest" 2>/dev/null || true
  return 0
}

uninstall() {
  status=0 any=""
  # Read line by line from a here-document: the folders may hold blanks, and
  # a pipe would run the loop in a subshell that loses the status.
  while IFS= read -r dest; do
    [ -n "$dest" ] || continue
    [ -e "$dest/plugin.json" ] || [ -e "$dest/$MANIFEST" ] || continue
    any=1
    if ! remove_from "$dest"; then
      status=1
    elif [ -d "$dest" ]; then
      say "removed grix from $dest; kept what install did not place there: $(ls -A "$dest" | tr '\n' ' ')"
    else
      say "removed $dest"
    fi
  done <<EOF
$(installed_folders)
EOF
  [ -n "$any" ] || say "grix is not installed: no plugin folder of its own was found"
  exit $status
}

install_all() {
  build=$1
  [ -f "$build/CMakeCache.txt" ] || fail "$build is not a configured build folder (run make release)"
  stage=$(mktemp -d "${TMPDIR:-/tmp}/grix-install.XXXXXX")
  trap 'rm -rf "$stage"' EXIT
  cmake --install "$build" --prefix "$stage" --component plugin --strip >/dev/null
  files=$(cd "$stage" && find . -type f | sed 's|^\./||' | sort)
  status=0
  while IFS= read -r dest; do
    if [ -e "$dest/plugin.json" ] && ! is_ours "$dest"; then
      say "not installed into $dest: it holds another plugin's plugin.json" >&2
      status=1
      continue
    fi
    # An earlier install's files go first, so that none that this version
    # no longer has stays behind.
    [ -f "$dest/$MANIFEST" ] && { remove_from "$dest" || true; }
    mkdir -p "$dest"
    for rel in $files; do
      mkdir -p "$dest/$(dirname "$rel")"
      cp -p "$stage/$rel" "$dest/$rel"
    done
    say "$files" >"$dest/$MANIFEST"
    say "installed for $(kicad_of "$dest"): $dest"
    # KiCad loads a plugin identifier once, the package's before this one.
    pcm=$(dirname "$(dirname "$dest")")/3rdparty/plugins/$(say "$ID" | tr . _)
    if [ -f "$pcm/plugin.json" ]; then
      say "note: grix is also installed there as a package ($pcm); KiCad runs that copy, not this one: uninstall it in the Plugin and Content Manager"
    fi
  done <<EOF
$(targets)
EOF
  if [ -n "${PLUGIN_DIR:-}" ] && ! has_version_folder "$PLUGIN_DIR"; then
    say "note: no folder on the path $PLUGIN_DIR is named like a KiCad version (such as 10.0); grix finds KiCad's settings by that name and will otherwise guess which KiCad's settings to read"
  fi
  [ $status -eq 0 ] && say "restart KiCad to see the button (KiCad's API must be on: Preferences > Plugins > Enable KiCad API)"
  exit $status
}

case ${1:-} in
  --uninstall) uninstall ;;
  --targets) targets ;;
  '' | -*) fail "usage: $0 BUILD_DIR | --uninstall | --targets" ;;
  *) install_all "$1" ;;
esac
