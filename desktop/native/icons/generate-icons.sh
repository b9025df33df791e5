#!/usr/bin/env bash
# Draws the packaging icons with ImageMagick from the same design as the
# compiled-in 32 x 32 window icon (src/lib/app_icon.cpp): a leaf-green rounded
# tile with a white "T", laid out on a 32-unit grid and scaled to each size.
# Run it again after changing the design; the PNG files are committed.
set -euo pipefail
cd "$(dirname "$0")"

draw() {  # draw SIZE FILE
  local n=$1 file=$2
  # Grid units to pixels: the tile, its corner radius, the bar and the stem.
  local geometry
  geometry=$(awk -v n="$n" 'BEGIN {
    s = n / 32
    printf "%d %.2f %d %d %d %d %d %d %d %d", n - 1, 6.5 * s,
      7 * s, 7 * s, 25 * s - 1, 11 * s - 1,
      14 * s, 7 * s, 18 * s - 1, 26 * s - 1 }')
  read -r last radius bx0 by0 bx1 by1 sx0 sy0 sx1 sy1 <<<"$geometry"
  convert -size "${n}x${n}" xc:none \
    -fill '#13aa52' -draw "roundrectangle 0,0 ${last},${last} ${radius},${radius}" \
    -fill white -draw "rectangle ${bx0},${by0} ${bx1},${by1}" -draw "rectangle ${sx0},${sy0} ${sx1},${sy1}" \
    -strip "PNG32:${file}"
}

draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
draw 512 icon.png
