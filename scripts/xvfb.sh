#!/usr/bin/env bash
# Runs a command with a display of its own: an Xvfb server started for it
# alone, drawn by Mesa's software GL, and stopped when the command ends.
#
#     scripts/xvfb.sh COMMAND [ARGUMENTS...]
#
# The server picks a free display number itself (-displayfd), so any number
# of these may start at once: xvfb-run -a probes for a free number and two
# runs starting together can take the same one and fail. Only a client
# holding this run's random cookie may connect. The command's exit status is
# this script's.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARGUMENTS...]" >&2; exit 2; }
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/debian-packages.sh" \
    xvfb=/usr/bin/Xvfb \
    xauth=/usr/bin/xauth \
    libgl1-mesa-dri=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so

scratch="$(mktemp -d)"
server=""
stop() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# One cookie for any display number: an entry of the FamilyWild family with
# an empty address and an empty display number, which Xlib matches whatever
# display it connects to. The server accepts the cookies of the file.
export XAUTHORITY="$scratch/Xauthority"
{
    printf '\377\377\000\000\000\000\000\022MIT-MAGIC-COOKIE-1\000\020'
    head -c 16 /dev/urandom
} >"$XAUTHORITY"

mkfifo "$scratch/display"
Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -screen 0 1280x1024x24 \
    3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
server=$!
# The server writes its number once it accepts connections; if it dies
# first, the read ends empty.
if ! read -r number <"$scratch/display" || [ -z "$number" ]; then
    echo "error: Xvfb did not start:" >&2
    cat "$scratch/xvfb.log" >&2
    exit 1
fi
export DISPLAY=":$number"
# Mesa's software rasteriser, whatever GPU the machine has.
export LIBGL_ALWAYS_SOFTWARE=1

status=0
"$@" || status=$?
exit "$status"
