#!/bin/sh
# Runs qbupdate on a virtual display against a registry without the product, so that it shows
# its "not installed" dialog; checks the dialog's title, keeps a screenshot, closes the dialog
# with the keyboard and expects the program to end with exit code 2 (refused, nothing changed).
# It runs under a Japanese locale, whose title it checks. Every wait is bounded.
# Usage: gui_smoke.sh QBUPDATE ARTIFACT_DIR. Exit 77 (skip) when Xvfb or the tools are missing.
set -u
qbupdate=$1
artifacts=$2
title="SLQB 100->101 アップデート"

for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skip: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/qb-gui-XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Wait up to $1 tenths of a second for the command in the rest of the arguments to succeed.
wait_for() {
    tries=$1
    shift
    while [ "$tries" -gt 0 ]; do
        "$@" && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
if ! wait_for 100 test -s "$work/display"; then
    echo "skip: Xvfb did not start"
    cat "$work/xvfb.log"
    exit 77
fi
DISPLAY=":$(cat "$work/display")"
export DISPLAY

# The updater takes its update folder from its own location: run a copy in a package folder.
mkdir "$work/package"
cp "$qbupdate" "$work/package/qbupdate"
printf 'REGEDIT4\n' >"$work/system.reg"
LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 QB_REGISTRY="$work/system.reg" ASAN_OPTIONS=detect_leaks=0 \
    NO_AT_BRIDGE=1 \
    "$work/package/qbupdate" >"$work/stdout" 2>"$work/stderr" &
app_pid=$!

find_dialog() {
    wid=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)
    [ -n "$wid" ]
}
if ! wait_for 300 find_dialog; then
    echo "FAIL: no window titled \"$title\" appeared"
    cat "$work/stderr"
    exit 1
fi
name=$(xdotool getwindowname "$wid")
if [ "$name" != "$title" ]; then
    echo "FAIL: dialog title is \"$name\""
    exit 1
fi

# Let the dialog draw before the screenshot; the artefact is for people to look at.
sleep 1
mkdir -p "$artifacts"
import -window root "$artifacts/qbupdate-dialog.png" && echo "screenshot: $artifacts/qbupdate-dialog.png"

xdotool windowfocus --sync "$wid" 2>/dev/null
xdotool key --clearmodifiers Return
app_ended() { ! kill -0 "$app_pid" 2>/dev/null; }
if ! wait_for 100 app_ended; then
    echo "FAIL: qbupdate did not end after the dialog was closed"
    exit 1
fi
wait "$app_pid"
status=$?
app_pid=
if [ "$status" -ne 2 ]; then
    echo "FAIL: qbupdate ended with exit code $status"
    cat "$work/stderr"
    exit 1
fi
if grep -q "$title" "$work/stderr"; then
    echo "FAIL: the message went to the console instead of a dialog"
    exit 1
fi
echo "ok: dialog \"$title\" shown and closed"
