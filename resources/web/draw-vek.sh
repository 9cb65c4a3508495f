#!/bin/bash
# Draws the picture of the information page: the panel seen from above, four knobs under two
# character displays beside the iris control. Run from anywhere; needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/convert -size 240x120 xc:'#4B7CAA' \
    -fill '#2b2b2b' -stroke '#9a9a9a' -strokewidth 2 -draw 'roundrectangle 8,8 231,111 10,10' \
    -fill '#123a12' -stroke '#5a5a5a' -strokewidth 1 \
    -draw 'rectangle 22,20 92,38' -draw 'rectangle 102,20 172,38' \
    -fill '#6a6a6a' -stroke '#c8c8c8' -strokewidth 2 \
    -draw 'circle 35,70 35,82' -draw 'circle 70,70 70,82' -draw 'circle 105,70 105,82' -draw 'circle 140,70 140,82' \
    -fill '#808080' -draw 'circle 200,64 200,92' \
    -fill '#e0a020' -stroke none -draw 'circle 200,24 200,29' \
    -fill '#e8e8e8' -font DejaVu-Sans-Bold -pointsize 11 -draw "text 22,104 'TAVRIN'" \
    -quality 85 Vek.jpg
