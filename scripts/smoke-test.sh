#!/usr/bin/env bash
# Smoke test of a Fendral program file: starts it on a private Xvfb screen,
# reads the field back from the screen (it must be exactly 0x808080 away from
# the controls), then ends it with a left double-click and expects exit code 0.
#
#   scripts/smoke-test.sh [PROGRAM]      (default: fendral on PATH)
#
# Every wait polls with a deadline; nothing sleeps a fixed time to synchronise.
set -euo pipefail

program="${1:-fendral}"
program="$(command -v "$program")" || { echo "smoke: no program '$1'" >&2; exit 1; }
width=800 height=600
deadline_s=30

work="$(mktemp -d "${TMPDIR:-/tmp}/fendral-smoke.XXXXXX")"
xvfb_pid="" app_pid=""
cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "smoke: $*" >&2
    if [[ -n "${DISPLAY:-}" ]]; then
        import -display "$DISPLAY" -window root "${TMPDIR:-/tmp}/fendral-smoke-fail.png" 2>/dev/null &&
            echo "smoke: screen saved to ${TMPDIR:-/tmp}/fendral-smoke-fail.png" >&2
    fi
    [[ -s "$work/app.log" ]] && sed 's/^/smoke: program: /' "$work/app.log" >&2
    exit 1
}

# Xvfb picks a free display number itself and writes it to the file: tests
# running side by side never share a screen.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
end=$((SECONDS + deadline_s))
until [[ -s "$work/display" ]] && grep -q $'\n' "$work/display"; do
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    ((SECONDS < end)) || fail "Xvfb gave no display number in ${deadline_s}s"
    sleep 0.05
done
export DISPLAY=":$(head -n1 "$work/display")"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

"$program" >"$work/app.log" 2>&1 &
app_pid=$!

# One pixel of the screen as RRGGBB.
pixel() {
    import -display "$DISPLAY" -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -n1
}

# Points spread over the field, clear of the controls in the top left corner.
points=("$((width / 2)) $((height / 2))" "$((width - 1)) $((height - 1))"
        "$((width - 1)) 0" "0 $((height - 1))" "$((width * 3 / 4)) $((height / 4))")
end=$((SECONDS + deadline_s))
while :; do
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing the field"
    seen=()
    for p in "${points[@]}"; do
        seen+=("$(pixel $p)")
    done
    all_grey=1
    for c in "${seen[@]}"; do [[ "${c^^}" == 808080 ]] || all_grey=0; done
    ((all_grey)) && break
    ((SECONDS < end)) || fail "field not 808080 after ${deadline_s}s: ${seen[*]}"
    sleep 0.1
done
echo "smoke: field reads 808080 at ${#points[@]} points on $DISPLAY"

# A left double-click on the field closes the program.
xdotool mousemove "$((width / 2))" "$((height / 2))" click --repeat 2 --delay 60 1
end=$((SECONDS + deadline_s))
while kill -0 "$app_pid" 2>/dev/null; do
    ((SECONDS < end)) || fail "still running ${deadline_s}s after the double-click"
    sleep 0.05
done
status=0
wait "$app_pid" || status=$?
app_pid=""
((status == 0)) || fail "exit code $status after the double-click"
echo "smoke: double-click closed it with exit code 0"
