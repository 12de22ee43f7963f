#!/usr/bin/env bash
# Takes the screenshot that the AppStream data shows (docs/screenshot.png):
# the program as it starts, full screen on a private 1280x720 Xvfb screen.
#
#   scripts/make-screenshot.sh [PROGRAM] [OUT]   (defaults: build/fendral, docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
program="$(realpath "${1:-build/fendral}")"
out="${2:-docs/screenshot.png}"
work="$(mktemp -d)"
xvfb_pid="" app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
end=$((SECONDS + 30))
until grep -q $'\n' "$work/display" 2>/dev/null; do
    ((SECONDS < end)) || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"
"$program" >/dev/null 2>&1 &
app_pid=$!

# Waits until the field is up and the controls have been drawn over it.
end=$((SECONDS + 30))
until import -window root -crop 1x1+640+360 -depth 8 txt:- 2>/dev/null | grep -q '#808080' &&
    [[ "$(import -window root -crop 200x120+0+0 -depth 8 -format '%k' info:- 2>/dev/null)" -gt 2 ]]; do
    ((SECONDS < end)) || { echo "screenshot: the field did not come up" >&2; exit 1; }
    sleep 0.1
done
mkdir -p "$(dirname "$out")"
import -window root -depth 8 -strip "png:$out"
echo "screenshot: $out"
