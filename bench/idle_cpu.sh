#!/bin/sh
# CPU used by the program while it waits at the main menu. It should block
# in poll() and use none; a busy key loop shows up here at once.
#
#   bench/idle_cpu.sh [--tsv] [path/to/plotkeep] [seconds]
#
# Prints the CPU seconds (user + system) used over the interval, the
# percentage of one CPU and the number of times the process woke up; with
# --tsv as one row of bench/run's report instead. Fails
# only when it cannot measure: no tmux, no binary, or the program not
# running at the menu.

set -u

tsv=0
if [ "${1:-}" = --tsv ]; then
    tsv=1
    shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/${BUILD:-build}/plotkeep}
seconds=${2:-10}

fail() {
    echo "idle_cpu: $*" >&2
    exit 1
}

command -v tmux >/dev/null 2>&1 || fail "tmux is not installed"
[ -x "$binary" ] || fail "no program at $binary (build it first)"
# The program runs in a directory of its own.
binary=$(cd "$(dirname "$binary")" && pwd)/$(basename "$binary")
ticks=$(getconf CLK_TCK) || fail "cannot read the clock tick"

work=$(mktemp -d "${TMPDIR:-/tmp}/plotkeep-idle-XXXXXX") || fail "mktemp failed"
# A private server whose socket goes with the directory.
tmux_() { tmux -S "$work/socket" -f "$here/tests/e2e/tmux.conf" "$@"; }
cleanup() {
    tmux_ kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# With a settings file the menu comes up without a key.
printf '1\r\n1\r\n1\r\n/\r\n\\\r\n8\r\n' >"$work/plotkeep.ini"
tmux_ new-session -d -x 40 -y 25 -c "$work" -- "$binary" || fail "tmux new-session failed"

tries=0
until tmux_ capture-pane -p 2>/dev/null | grep -q '(5)\.\.\.QUIT'; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the main menu did not appear"
    sleep 0.05
done
pid=$(tmux_ display-message -p '#{pane_pid}') || fail "no pane"

# utime and stime are fields 14 and 15; the command name before them is in
# parentheses and may hold blanks, so count from the closing one.
cpu_ticks() {
    [ -r "/proc/$pid/stat" ] || return 1
    sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
}
wakeups() {
    awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/status"
}

before=$(cpu_ticks) || fail "cannot read /proc/$pid/stat"
woke_before=$(wakeups)
sleep "$seconds"
after=$(cpu_ticks) || fail "the program ended during the measurement"
woke_after=$(wakeups)

awk -v used=$((after - before)) -v hz="$ticks" -v s="$seconds" -v tsv="$tsv" \
    -v woke=$((woke_after - woke_before)) 'BEGIN {
    cpu = used / hz
    if (tsv) {
        printf "idle main menu\t%.2f %% CPU\t%d\t-\t-\t-\t-\t-\t-\t%.2f CPU s, %d wakeups\n",
               100 * cpu / s, s, cpu, woke
        exit
    }
    printf "idle at the main menu for %d s: %.2f CPU seconds (%.2f %%), %d wakeups\n",
           s, cpu, 100 * cpu / s, woke
}'
