#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a desktop sees:
# the launcher, the metadata, the icons and the manual pages.
# Usage: check-install.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"
id=io.github.kt9config.Kt9Config

for file in bin/kt9config bin/kt9sim bin/kt9ctl share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
  share/icons/hicolor/scalable/apps/$id.svg share/icons/hicolor/48x48/apps/$id.png \
  share/icons/hicolor/128x128/apps/$id.png share/man/man1/kt9config.1.gz share/man/man1/kt9sim.1.gz share/man/man1/kt9ctl.1.gz; do
  [[ -e "$usr/$file" ]] || { echo "not installed: $file"; exit 1; }
done

# The PNG renders have the size their folder names.
for size in 48 128; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ "$width $height" == "$size $size" ]] || { echo "$png is ${width}x$height"; exit 1; }
done

desktop-file-validate "$usr/share/applications/$id.desktop"
grep -qx 'Exec=kt9config %f' "$usr/share/applications/$id.desktop"
grep -qx 'MimeType=application/x-kt9-profile;' "$usr/share/applications/$id.desktop"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$id.metainfo.xml"

# The file type, in a MIME database of its own beside the system's: a profile
# is ours by its name, and JSON beneath, so that an editor still offers itself.
mime="$root/mime"
mkdir -p "$mime/packages"
cp /usr/share/mime/packages/freedesktop.org.xml "$usr/share/mime/packages/$id.xml" "$mime/packages/"
warnings=$(update-mime-database -V "$mime" 2>&1 | grep -i -e warning -e error || true)
[[ -z "$warnings" ]] || { echo "MIME database: $warnings"; exit 1; }
grep -q ':application/x-kt9-profile:\*\.kt9\.json$' "$mime/globs2"
grep -qx 'application/x-kt9-profile application/json' "$mime/subclasses"

for page in kt9config kt9sim kt9ctl; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z "$warnings" ]] || { echo "$page.1: $warnings"; exit 1; }
done
echo "installed files check out"
