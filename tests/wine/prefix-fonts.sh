#!/usr/bin/env bash
# Gives a Wine prefix Wine's own stand-ins for the Windows UI fonts.
# Debian's Wine does not load them from where the fonts-wine package puts
# them, so "MS Shell Dlg" (Tahoma) has no face and Qt takes whatever font the
# host happens to have: the window's layout under Wine then depends on the
# host. Copied into the prefix's Fonts folder, they are loaded as on Windows.
#   prefix-fonts.sh PREFIX
set -euo pipefail
prefix=${1:?usage: prefix-fonts.sh PREFIX}
readonly wine_fonts=/usr/share/wine/fonts
fonts=$prefix/drive_c/windows/Fonts
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf; do
  [[ -f "$wine_fonts/$font" ]] || {
    echo "prefix-fonts.sh: $wine_fonts/$font is missing (Debian package fonts-wine)" >&2
    exit 1
  }
  cp "$wine_fonts/$font" "$fonts/$font"
done
