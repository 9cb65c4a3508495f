#!/bin/bash
# Draws the built-in default skin: flat broadcast-panel pictures, dark grey with light text and
# coloured accents, one folder per page. Run from anywhere; needs ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")"

CONVERT=/usr/bin/convert
FONT=DejaVu-Sans-Bold
PANEL='#303030'   # page background
FACE='#4a4a4a'    # button face
EDGE='#6a6a6a'    # button outline
TEXT='#e8e8e8'
BLUE='#2f86d6'    # active and selection accent
GREEN='#3aa35a'
AMBER='#e0a020'
RED='#d23c3c'

# picture FOLDER FILE WIDTH HEIGHT convert-drawing-options...
picture() {
    local folder=$1 file=$2 width=$3 height=$4
    shift 4
    mkdir -p "$folder"
    "$CONVERT" -size "${width}x${height}" xc:none "$@" "$folder/$file"
}

# button FOLDER FILE WIDTH HEIGHT CAPTION [ACCENT]: a rounded face with a coloured base line.
button() {
    local folder=$1 file=$2 width=$3 height=$4 caption=$5 accent=${6:-$BLUE}
    picture "$folder" "$file" "$width" "$height" \
        -fill "$FACE" -stroke "$EDGE" -draw "roundrectangle 0,0 $((width - 1)),$((height - 1)) 5,5" \
        -stroke none -fill "$accent" -draw "rectangle 4,$((height - 4)) $((width - 5)),$((height - 3))" \
        -font "$FONT" -pointsize 11 -fill "$TEXT" -gravity center -annotate +0-1 "$caption"
}

# arrow FOLDER FILE SIZE DIRECTION(up|down|left|right) [FACE_WIDTH]: a square scroll button; with a
# face width, a narrower face at the left of a transparent square (a column's scroll buttons reach
# wider than the column they sit in, so that they are easy to hit).
arrow() {
    local folder=$1 file=$2 size=$3 direction=$4 face=${5:-$3}
    local a=$((size / 4)) b=$((size / 2)) c=$((size * 3 / 4))      # across the square
    local ax=$((face / 4)) bx=$((face / 2)) cx=$((face * 3 / 4)) # across the face
    local points
    case $direction in
        up) points="$ax,$((c - 2)) $bx,$((a + 2)) $cx,$((c - 2))" ;;
        down) points="$ax,$((a + 2)) $bx,$((c - 2)) $cx,$((a + 2))" ;;
        left) points="$((cx - 2)),$a $((ax + 2)),$b $((cx - 2)),$c" ;;
        right) points="$((ax + 2)),$a $((cx - 2)),$b $((ax + 2)),$c" ;;
    esac
    picture "$folder" "$file" "$size" "$size" \
        -fill "$FACE" -stroke "$EDGE" -draw "roundrectangle 1,1 $((face - 2)),$((size - 2)) 6,6" \
        -stroke none -fill "$TEXT" -draw "polygon $points"
}

# border FOLDER FILE WIDTH HEIGHT EDGE(left|top|bottom): a flat strip with an accent line on its inner edge.
border() {
    local folder=$1 file=$2 width=$3 height=$4 edge=$5
    local line
    case $edge in
        left) line="$((width - 3)),0 $((width - 2)),$((height - 1))" ;;
        top) line="0,$((height - 3)) $((width - 1)),$((height - 2))" ;;
        bottom) line="0,1 $((width - 1)),2" ;;
    esac
    picture "$folder" "$file" "$width" "$height" -fill "$PANEL" -draw "rectangle 0,0 $((width - 1)),$((height - 1))" \
        -fill "$BLUE" -draw "rectangle $line"
}

# header FOLDER FILE WIDTH HEIGHT TITLE [ACCENT [SIDE]]: a title bar, its title at the west side or
# at the east side (where the page writes a name of its own on the bar).
header() {
    local folder=$1 file=$2 width=$3 height=$4 title=$5 accent=${6:-$BLUE} side=${7:-west}
    picture "$folder" "$file" "$width" "$height" \
        -fill "$PANEL" -draw "rectangle 0,0 $((width - 1)),$((height - 1))" \
        -fill "$accent" -draw "rectangle 0,0 5,$((height - 1))" -draw "rectangle 0,$((height - 2)) $((width - 1)),$((height - 1))" \
        -font "$FONT" -pointsize 13 -fill "$TEXT" -gravity "$side" -annotate +14+0 "$title"
}

# icon FOLDER FILE GLYPH COLOUR: a round sign for the notification headers.
icon() {
    picture "$1" "$2" 25 31 -fill "$4" -draw "circle 12,15 12,3" \
        -font "$FONT" -pointsize 15 -fill white -gravity center -annotate +0+0 "$3"
}

# led FOLDER FILE SIZE COLOUR: a round tally lamp with a light spot.
led() {
    local size=$2 r=$(($3 / 2))
    picture "$1" "$2" "$3" "$3" -fill '#202020' -draw "circle $r,$r $r,0" \
        -fill "$4" -draw "circle $r,$r $r,2" -fill '#ffffff80' -draw "circle $((r - r / 3)),$((r - r / 3)) $((r - r / 3)),$((r - r / 2))"
}

# led_pair FOLDER FILE SIZE COLOUR1 COLOUR2: a lamp split between two tallies (on air and ISO).
led_pair() {
    local r=$(($3 / 2))
    picture "$1" "$2" "$3" "$3" -fill '#202020' -draw "circle $r,$r $r,0" \
        -fill "$4" -draw "path 'M $r,2 A $((r - 2)),$((r - 2)) 0 0,0 $r,$(($3 - 2)) Z'" \
        -fill "$5" -draw "path 'M $r,2 A $((r - 2)),$((r - 2)) 0 0,1 $r,$(($3 - 2)) Z'"
}

# menu_column FILE ACTIVE_ROW [SUB_BUTTON...]: the main menu column with one of its three pages lit.
# A sub-button CAPTION:TOP:HEIGHT is drawn unlit below its page; its lit picture lies over it when on.
# MENU_ROWS moves the three pages' buttons (the overview has its sub-buttons below its own).
menu_column() {
    local file=$1 active=$2
    shift 2
    local rows
    read -r -a rows <<<"${MENU_ROWS:-VIDEO:ADJUST:0 OVER:VIEW:104 FILE:MANAGER:140}"
    local options=(-fill '#303030' -draw "rectangle 0,0 74,427")
    for row in "${rows[@]}"; do
        IFS=: read -r first second top <<<"$row"
        local fill=$FACE
        [[ $first == "$active" ]] && fill=$BLUE
        options+=(-fill "$fill" -stroke "$EDGE" -draw "roundrectangle 1,$((top + 1)) 73,$((top + 34)) 4,4" -stroke none
            -font "$FONT" -pointsize 10 -fill "$TEXT" -gravity north -annotate "+0+$((top + 5))" "$first"
            -annotate "+0+$((top + 18))" "$second")
    done
    for sub in "$@"; do
        IFS=: read -r caption top height <<<"$sub"
        options+=(-fill '#3c3c3c' -stroke "$EDGE" -draw "roundrectangle 5,$top 69,$((top + height - 2)) 4,4" -stroke none
            -font "$FONT" -pointsize 10 -fill '#a8a8a8' -gravity north -annotate "+0+$((top + height / 2 - 7))" "$caption")
    done
    picture Mainmenu "$file" 75 428 "${options[@]}"
}

menu_column "VideoAdjust Active.gif" VIDEO SYSTEM:36:32 F-SELECT:67:33
MENU_ROWS="VIDEO:ADJUST:0 OVER:VIEW:36 FILE:MANAGER:139" menu_column "SettingsOverview Active.gif" OVER SYSTEM:71:32 F-SELECT:102:32
menu_column "FileManagement Active.gif" FILE SCENES:176:32 EDIT:209:32
button Mainmenu "MenuButton System.gif" 65 32 SYSTEM "$AMBER"
button Mainmenu "MenuButton FunctionSelect.gif" 65 33 "F-SELECT" "$AMBER"
button Mainmenu "MenuButton Edit.gif" 65 32 EDIT "$AMBER"
button Mainmenu "MenuButton SceneFiles.gif" 65 32 SCENES "$AMBER"

for direction in Up Down Left Right; do
    for folder in "Video Adjust" "File Management" "Settings Overview" "Function Selection" "Browse Folders" "Camera Selection"; do
        [[ $direction == Left || $direction == Right ]] && [[ $folder != "File Management" && $folder != "Settings Overview" ]] && continue
        [[ $folder == "Video Adjust" ]] && face=31 || face=50
        arrow "$folder" "Scroll $direction.gif" 50 "${direction,,}" $face
    done
done

# The shortcut column: the scroll bar's strip at the left, the buttons on the page colour.
picture "Video Adjust" "Left Border.gif" 110 428 -fill "$PANEL" -draw "rectangle 0,0 27,427"
border "Video Adjust" "Bottom Border.gif" 642 47 bottom

border "File Management" "Left Border.gif" 42 389 left
border "File Management" "Left Border Edit.gif" 110 428 left
border "File Management" "Top Border.gif" 563 39 top
border "File Management" "Bottom Border.gif" 642 47 bottom
header "File Management" "Header.gif" 438 40 "SCENE FILE EDITOR" "$BLUE" east
button "File Management" "Button Load.gif" 74 37 LOAD
button "File Management" "Button SaveAs.gif" 74 37 "SAVE AS"
button "File Management" "Button Filter.gif" 74 37 FILTER
button "File Management" "Button Send.gif" 74 37 SEND
button "File Management" "Button Close.gif" 74 37 CLOSE "$RED"

border "Settings Overview" "Left Border.gif" 42 389 left
border "Settings Overview" "Top Border.gif" 563 39 top
border "Settings Overview" "Bottom Border.gif" 642 47 bottom

header "Function Selection" "Header.gif" 385 40 "FUNCTION SELECTION"
border "Function Selection" "Left Border.gif" 50 375 left
button "Function Selection" "Button Ok.gif" 74 37 OK "$GREEN"
button "Function Selection" "Button Cancel.gif" 74 37 CANCEL "$RED"
button "Function Selection" "Button Load.gif" 74 37 LOAD
button "Function Selection" "Button Save.gif" 74 37 SAVE
button "Function Selection" "Button All.gif" 74 37 ALL

button Filedialog "Button Browse.gif" 74 37 BROWSE
button Filedialog "Button CreateFolder.gif" 74 37 "NEW DIR"
button Filedialog "Button Back.gif" 74 37 BACK
button Filedialog "Button Delete.gif" 74 37 DELETE "$RED"
button Filedialog "Button Keyboard.gif" 74 37 KEYS
button Filedialog "Button Ok.gif" 74 37 OK "$GREEN"
button Filedialog "Button Cancel.gif" 74 37 CANCEL "$RED"

header "Browse Folders" "Header Browse.gif" 385 40 "BROWSE FOLDERS"
header "Browse Folders" "Header BrowseFrom.gif" 385 40 "COPY FROM"
header "Browse Folders" "Header.BrowseTo.gif" 385 40 "COPY TO"
border "Browse Folders" "Left Border.gif" 50 375 left
button "Browse Folders" "Button Ok.gif" 74 37 OK "$GREEN"
button "Browse Folders" "Button Cancel.gif" 74 37 CANCEL "$RED"
picture "Browse Folders" "Small Drive.gif" 16 16 -fill '#9aa4ad' -draw "roundrectangle 0,4 15,12 2,2" -fill "$GREEN" -draw "rectangle 11,7 13,9"
picture "Browse Folders" "Small Folder.gif" 16 16 -fill "$AMBER" -draw "rectangle 0,2 6,4" -draw "roundrectangle 0,4 15,14 1,1"
picture "Browse Folders" "Small File.gif" 16 16 -fill "$TEXT" -draw "polygon 2,0 10,0 13,3 13,15 2,15" -fill '#8a8a8a' -draw "rectangle 4,6 11,6" -draw "rectangle 4,9 11,9" -draw "rectangle 4,12 9,12"

button Keyboard "Button Help.gif" 74 37 HELP
button Keyboard "Button Ok.gif" 74 37 OK "$GREEN"
button Keyboard "Button Cancel.gif" 74 37 CANCEL "$RED"

header Notification "Header Confirmation.gif" 318 31 CONFIRMATION "$BLUE"
header Notification "Header Error.gif" 318 31 ERROR "$RED"
header Notification "Header Notification.gif" 318 31 NOTIFICATION "$GREEN"
header Notification "Header Warning.gif" 318 31 WARNING "$AMBER"
icon Notification "Icon Confirmation.gif" "?" "$BLUE"
icon Notification "Icon Error.gif" "×" "$RED"
icon Notification "Icon Notification.gif" "i" "$GREEN"
icon Notification "Icon Warning.gif" "!" "$AMBER"
button Notification "Button Ok.gif" 74 37 OK "$GREEN"
button Notification "Button Cancel.gif" 74 37 CANCEL "$RED"

border "Camera Selection" "Top Left Border.gif" 24 300 left
border "Camera Selection" "Bottom Left Border.gif" 40 97 left
header "Camera Selection" "Header CameraSelect.gif" 420 40 "CAMERA SELECTION"
header "Camera Selection" "Header CreateGroup.gif" 420 40 "CREATE CAMERA GROUP"
button "Camera Selection" "Button Options.gif" 74 37 OPTIONS
button "Camera Selection" "Button Ok.gif" 74 37 OK "$GREEN"
button "Camera Selection" "Button Cancel.gif" 74 37 CANCEL "$RED"

header "Camselect Options" "Header GroupSelection.gif" 385 40 "CAMERA GROUPS"
header "Camselect Options" "Header Options.gif" 385 40 "OPTIONS"
button "Camselect Options" "Button Create.gif" 74 37 CREATE
button "Camselect Options" "Button Edit.gif" 74 37 EDIT
button "Camselect Options" "Button Rename.gif" 74 37 RENAME
button "Camselect Options" "Button Delete.gif" 74 37 DELETE "$RED"
button "Camselect Options" "Button Close.gif" 74 37 CLOSE

for size in Small:16 Large:24; do
    IFS=: read -r name pixels <<<"$size"
    led Leds "$name Neutral.gif" "$pixels" '#5a5a5a'
    led Leds "$name Onair.gif" "$pixels" "$RED"
    led Leds "$name Iso.gif" "$pixels" "$AMBER"
    led_pair Leds "$name OnairIso.gif" "$pixels" "$RED" "$AMBER"
done

# Pictures the program carries itself (not part of a skin).
picture ../pictures SCREENLOCK.gif 72 36 \
    -fill "$FACE" -stroke "$EDGE" -draw "roundrectangle 0,0 71,35 5,5" -stroke none \
    -fill none -stroke "$TEXT" -strokewidth 2 -draw "arc 9,6 21,20 180,360" -stroke none \
    -fill "$AMBER" -draw "roundrectangle 7,13 23,28 2,2" -fill '#303030' -draw "rectangle 14,18 16,23" \
    -font "$FONT" -pointsize 11 -fill "$TEXT" -gravity west -annotate +29+0 LOCK

# The colour corrector's colour circle: the hue follows the angle (red at the right, counter-clockwise
# through yellow, green, cyan, blue and magenta), the saturation the distance from the white centre.
"$CONVERT" -size 235x225 xc:black -colorspace HSB \
    -channel R -fx '(atan2(h/2-j-0.5, i+0.5-w/2)/(2*pi)+1) % 1' \
    -channel G -fx 'min(1, hypot((i+0.5-w/2)/(w/2), (j+0.5-h/2)/(h/2)))' \
    -channel B -fx '1' +channel -set colorspace HSB -colorspace sRGB \
    \( -size 235x225 xc:black -fill white -draw 'ellipse 117,112 117,112 0,360' \) -alpha off \
    -compose CopyOpacity -composite -depth 8 ../pictures/COLORCIRCLE.png
