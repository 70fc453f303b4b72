#!/usr/bin/env bash
# Renders the program's pictures (resources/images/*.svg, the sources) into the
# PNG files that it embeds: <name>.png at the drawing's own size and <name>@2x.png
# at twice that, which Qt picks on a screen with twice the pixel density. The
# program draws no SVG itself (it does not link Qt Svg). The logo is rendered at
# 128 pixels, the size of the welcome page's logo; smaller uses scale it down.
# Needs rsvg-convert (Debian package librsvg2-bin). Run it after changing a
# drawing and commit the PNG files with it.
set -euo pipefail
cd "$(dirname "$0")/../.."
for svg in resources/images/*.svg; do
  name=${svg%.svg}
  width=$(sed -n 's/.*<svg[^>]* width="\([0-9]*\)".*/\1/p' "$svg" | head -1)
  height=$(sed -n 's/.*<svg[^>]* height="\([0-9]*\)".*/\1/p' "$svg" | head -1)
  if [ "$(basename "$name")" = logo ]; then
    width=128
    height=128
  fi
  rsvg-convert -w "$width" -h "$height" "$svg" -o "$name.png"
  rsvg-convert -w $((width * 2)) -h $((height * 2)) "$svg" -o "$name@2x.png"
  echo "$name.png ${width}x${height}, $name@2x.png $((width * 2))x$((height * 2))"
done
