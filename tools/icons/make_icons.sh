#!/usr/bin/env bash
# Renders the installed icon set (packaging/icons/<size>.png) from the program's
# logo (resources/images/logo.svg), which is also installed as the scalable icon.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../.."
for size in 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" resources/images/logo.svg -o "packaging/icons/$size.png"
done
