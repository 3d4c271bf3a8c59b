#!/usr/bin/env bash
# End-to-end cases: the real polarcurve under a private Xvfb with no window manager, driven
# through the X server. Usage: e2e.sh CASE POLARCURVE SEND_CLOSE SET_RESOURCES
set -euo pipefail

case_name=$1
program=$2
send_close=$3
set_resources=$4

fail() {
    echo "FAIL: $*" >&2
    session_logs >&2
    exit 1
}

# shellcheck source=session.sh
source "$(dirname "$0")/session.sh"

running() { kill -0 "$app_pid" 2>/dev/null; }

# Waits for the program to end and sets `code` to its exit code; the shell that started it
# has to wait for it, not a subshell.
wait_for_exit() {
    wait_for "the program to end" bash -c "! kill -0 $app_pid"
    code=0
    wait "$app_pid" || code=$?
    app_pid=""
}

# The window's top-left corner on the screen and its size, as "X Y W H".
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                             /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'
}

# Clicks at a point of a window's client area.
click_at() {
    local x y
    read -r x y _ _ < <(geometry "$1")
    xdotool mousemove --sync $((x + $2)) $((y + $3)) click 1
}

screenshot() { import -window "$1" "$work/$2.png"; }
blue_pixels() { convert "$work/$1.png" txt:- | grep -c '#0000FF' || true; }
pixel() { convert "$work/$1.png" -format "%[hex:u.p{$2,$3}]" info:; }

# Where the panel's controls stand in its client area.
draw_button=(50 20)
exit_button=(127 20)
formula_edit=(110 75)
segments_edit=(59 238)

# Replaces the text of the edit at a point of the panel by typing.
type_into() {
    click_at "$panel" "$1" "$2"
    xdotool windowfocus --sync "$panel"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "$3"
}

# Types a formula and a segment count, presses Draw and looks for the box titled $1 for up
# to three seconds. Done again it does no harm: while a box is open the panel takes no input.
draw_and_see_box() {
    type_into "${formula_edit[@]}" "$2"
    type_into "${segments_edit[@]}" "$3"
    click_at "$panel" "${draw_button[@]}"
    for _ in $(seq 30); do
        visible_window "$1" >/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# The same, looking for the circle of radius 2 in blue at its right end.
draw_and_see_circle() {
    type_into "${formula_edit[@]}" 2
    type_into "${segments_edit[@]}" 500
    click_at "$panel" "${draw_button[@]}"
    for _ in $(seq 30); do
        screenshot "$plane" plane
        [ "$(pixel plane 375 250)" = 0000FF ] && return 0
        sleep 0.1
    done
    return 1
}

case "$case_name" in
windows_appear)
    start_display
    start_program
    [ "$(xdotool getwindowname "$plane")" = "Polar Curve" ] || fail "plane caption"
    [ "$(xdotool getwindowname "$panel")" = "Control_Panel" ] || fail "panel caption"
    # Without a window manager the client areas stand where the frames would.
    [ "$(geometry "$plane")" = "400 40 500 500" ] || fail "plane at $(geometry "$plane")"
    [ "$(geometry "$panel")" = "195 40 192 306" ] || fail "panel at $(geometry "$panel")"
    # The program's icon, found beside the program in the build tree. Qt may set it just
    # after the window is mapped.
    for window in "$plane" "$panel"; do
        wait_for "the icon on window $window" bash -c \
            "xprop -id $window _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL)'"
    done
    screenshot "$plane" plane
    [ "$(blue_pixels plane)" -eq 0 ] || fail "a curve before Draw"
    [ "$(pixel plane 250 250)" = "FFFFFF" ] || fail "the plane is not white"
    ;;
draw_shows_curve)
    start_display
    start_program
    click_at "$panel" "${formula_edit[@]}"
    xdotool windowfocus --sync "$panel"
    xdotool key --clearmodifiers ctrl+a BackSpace
    xdotool type --delay 20 "2"
    click_at "$panel" "${draw_button[@]}"
    # A circle of radius 2 in the window -4..4: 125 pixels from the centre.
    wait_for "the curve" bash -c "import -window $plane $work/plane.png &&
        [ \"\$(convert $work/plane.png -format '%[hex:u.p{375,250}]' info:)\" = 0000FF ]"
    [ "$(pixel plane 250 125)" = "0000FF" ] || fail "the circle misses its top"
    [ "$(pixel plane 125 250)" = "0000FF" ] || fail "the circle misses its left"
    [ "$(pixel plane 250 250)" = "FF0000" ] || fail "no red axes at the origin"
    [ "$(blue_pixels plane)" -gt 500 ] || fail "too little of the circle"
    running || fail "the program ended"
    ;;
formula_error_clears_plane)
    start_display
    start_program
    click_at "$panel" "${draw_button[@]}"
    wait_for "the curve" bash -c "import -window $plane $work/plane.png &&
        [ \"\$(convert $work/plane.png txt:- | grep -c '#0000FF')\" -gt 0 ]"
    click_at "$panel" "${formula_edit[@]}"
    xdotool windowfocus --sync "$panel"
    xdotool key --clearmodifiers End BackSpace
    click_at "$panel" "${draw_button[@]}"
    wait_for "the error dialog" visible_window "Error"
    dialog=$(visible_window "Error")
    # Behind the dialog the plane shows what its bitmap holds: cleared, with the axes.
    wait_for "the old curve to go" bash -c "import -window $plane $work/plane.png &&
        [ \"\$(convert $work/plane.png txt:- | grep -c '#0000FF')\" -eq 0 ]"
    [ "$(pixel plane 250 250)" = "FF0000" ] || fail "no axes after the error"
    xdotool windowfocus --sync "$dialog"
    xdotool key --clearmodifiers Return
    wait_for "the dialog to close" bash -c "! xdotool search --onlyvisible --name '^Error\$'"
    running || fail "the program ended"
    ;;
destroyed_boxes_end_their_commands)
    # Another X client destroys each box (xdotool windowclose is XDestroyWindow). Its command
    # must end as if OK had been pressed: a modal loop that went on with no box would ignore
    # the next Draw and the closing of the plane. The panel takes input again only once the
    # program has seen the box go, so each Draw is tried until it answers.
    start_display
    start_program
    wait_for "the formula's box" draw_and_see_box Error "(" 500
    xdotool windowclose "$(visible_window Error)"
    wait_for "the fault box of no segments" draw_and_see_box Polarcurve 2 0
    xdotool windowclose "$(visible_window Polarcurve)"
    wait_for "the circle" draw_and_see_circle
    "$send_close" "$plane"
    wait_for_exit
    [ "$code" -eq 0 ] || fail "closing the plane ended the program with $code"
    ;;
exit_ends_with_zero)
    start_display
    start_program
    click_at "$panel" "${exit_button[@]}"
    wait_for_exit
    [ "$code" -eq 0 ] || fail "Exit ended the program with $code"
    ;;
closing_plane_ends_with_zero)
    start_display
    start_program
    "$send_close" "$plane"
    wait_for_exit
    [ "$code" -eq 0 ] || fail "closing the plane ended the program with $code"
    ;;
closing_panel_leaves_plane)
    start_display
    start_program
    "$send_close" "$panel"
    wait_for "the panel to go" bash -c "! xdotool search --onlyvisible --name '^Control_Panel\$'"
    running || fail "closing the panel ended the program"
    visible_window "Polar Curve" >/dev/null || fail "the plane went with the panel"
    "$send_close" "$plane"
    wait_for_exit
    [ "$code" -eq 0 ] || fail "closing the plane afterwards ended the program with $code"
    ;;
no_display_says_so)
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" \
        >"$work/out" 2>"$work/err" || code=$?
    [ "$code" -ne 0 ] || fail "started without a display"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "said more than one line: $(cat "$work/err")"
    grep -q "display" "$work/err" || fail "did not name the display: $(cat "$work/err")"
    ;;
unknown_platform_says_why)
    # A platform Qt cannot load, with a display that is there: Qt's reason, not "no display".
    start_display
    code=0
    QT_QPA_PLATFORM=nosuchplatform "$program" >"$work/out" 2>"$work/err" || code=$?
    [ "$code" -ne 0 ] || fail "started on a platform that does not exist"
    [ "$(wc -l <"$work/err")" -eq 1 ] || fail "said more than one line: $(cat "$work/err")"
    grep -q "nosuchplatform" "$work/err" || fail "did not give Qt's reason: $(cat "$work/err")"
    ! grep -q "no display" "$work/err" || fail "blamed the display: $(cat "$work/err")"
    ;;
high_dpi_keeps_designed_pixels)
    # A desktop of 144 dpi: Qt would scale the windows by 1.5, doubling every other pixel.
    start_display
    # As xrdb writes it: Qt reads the value only after a tab.
    "$set_resources" "$(printf 'Xft.dpi:\t144')"
    start_program
    [ "$(geometry "$plane")" = "400 40 500 500" ] || fail "plane at $(geometry "$plane")"
    ;;
explicit_scale_factor_is_whole)
    # A factor the person asks for is kept, rounded to a whole one: 2.4 gives 2.
    start_display
    export QT_SCALE_FACTOR=2.4
    start_program
    read -r _ _ width height < <(geometry "$plane")
    [ "$width $height" = "1000 1000" ] || fail "plane of $width x $height"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
