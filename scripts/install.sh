#!/bin/sh
# Installs the KiCad plugin (grix, grix.json, i18n/, plugin.json, icons) into
# KiCad 9's per-user plugin folder, or removes it again.  KiCad reads the
# folder at start-up; the "9.0" in its path is the version grix finds its
# KiCad settings by.
#   scripts/install.sh BUILD_DIR            install
#   scripts/install.sh --uninstall          remove
# PLUGIN_DIR overrides the folder.
set -eu
cd "$(dirname "$0")/.."
data=${XDG_DATA_HOME:-$HOME/.local/share}
dest=${PLUGIN_DIR:-$data/kicad/9.0/plugins/com.quorvane.grix}

if [ "${1:-}" = "--uninstall" ]; then
  [ -f "$dest/plugin.json" ] || { echo "nothing installed at $dest"; exit 0; }
  rm -rf "$dest"
  echo "removed $dest"
  exit 0
fi

build=${1:-build}
mkdir -p "$dest/i18n"
install -m 0755 "$build/grix" "$dest/grix"
install -m 0644 grix.json plugin/plugin.json "$dest/"
install -m 0644 plugin/icons/grix_light_24.png plugin/icons/grix_light_48.png \
  plugin/icons/grix_dark_24.png plugin/icons/grix_dark_48.png "$dest/"
install -m 0644 i18n/*.txt "$dest/i18n/"
echo "installed into $dest; restart KiCad to see the button"
