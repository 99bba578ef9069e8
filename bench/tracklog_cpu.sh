#!/bin/sh
# CPU used by the program while its realtime tracklog logs the simulated
# receiver (one burst a second at 4800 baud over a pseudo-terminal linked
# as COM1), through the real terminal and serial adapters under tmux.
#
#   bench/tracklog_cpu.sh [--tsv] [seconds] [bytes a piece]
#
# Prints the CPU seconds the program used while logging, the percentage of
# one CPU, its wake-ups (the times it blocked and woke again, from
# voluntary_ctxt_switches; preemptions are not counted) in all and a
# second, and the sets saved. It should stay under 0.2 % and 60 wake-ups a
# second with one byte a piece. With --tsv, one row of bench/run's report
# instead.
# Fails when it cannot measure: no tmux, no build, or a
# program that cannot open the port.

set -u

tsv=0
if [ "${1:-}" = --tsv ]; then
    tsv=1
    shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/${BUILD:-build}
binary=$build/plotkeep
sim=$build/gps-sim
seconds=${1:-30}
piece=${2:-1}

fail() {
    echo "tracklog_cpu: $*" >&2
    exit 1
}

command -v tmux >/dev/null 2>&1 || fail "tmux is not installed"
[ -x "$binary" ] || fail "no program at $binary (build it first)"
[ -x "$sim" ] || fail "no simulator at $sim (build the tests first)"
ticks=$(getconf CLK_TCK) || fail "cannot read the clock tick"

work=$(mktemp -d "${TMPDIR:-/tmp}/plotkeep-tracklog-XXXXXX") || fail "mktemp failed"
tmux_() { tmux -S "$work/socket" -f "$here/tests/e2e/tmux.conf" "$@"; }
sim_pid=
cleanup() {
    tmux_ kill-server >/dev/null 2>&1
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

screen() { tmux_ capture-pane -p 2>/dev/null; }
wait_for() {
    tries=0
    until screen | grep -q "$1"; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || return 1
        sleep 0.05
    done
}

printf '1\r\n1\r\n1\r\n/\r\n\\\r\n8\r\n' >"$work/plotkeep.ini"
# The receiver sends for a little longer than the measurement.
(cd "$work" && exec "$sim" --nmea --link COM1 --seconds $((seconds + 10)) --piece "$piece" >sim.out) &
sim_pid=$!
tries=0
until [ -L "$work/COM1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the simulator made no COM1 link"
    sleep 0.05
done

tmux_ new-session -d -x 40 -y 25 -c "$work" -- "$binary" || fail "tmux new-session failed"
wait_for '(5)\.\.\.QUIT' || fail "the main menu did not appear"
pid=$(tmux_ display-message -p '#{pane_pid}') || fail "no pane"
tmux_ send-keys -l 2
wait_for 'filename.NME\|not available' || fail "the tracklog did not start"
screen | grep -q 'not available' && fail "the program cannot open the pseudo-terminal as COM1"
tmux_ send-keys -l bench.nme
tmux_ send-keys Enter
wait_for 'Interval:' || fail "no interval menu"
tmux_ send-keys -l 1
wait_for 'Packets saved' || fail "logging did not start"

# Nanoseconds on a CPU from schedstat, where the kernel keeps them; else
# utime + stime in clock ticks, which at 100 Hz are too coarse for a
# fraction of a percent.
if [ -r "/proc/$pid/schedstat" ]; then
    cpu_ticks() { awk '{ print $1 }' "/proc/$pid/schedstat" 2>/dev/null | grep .; }
    ticks=1000000000
else
    cpu_ticks() {
        [ -r "/proc/$pid/stat" ] || return 1
        sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 }'
    }
fi
wakeups() {
    awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$pid/status"
}

before=$(cpu_ticks) || fail "cannot read /proc/$pid/stat"
woke_before=$(wakeups)
sleep "$seconds"
after=$(cpu_ticks) || fail "the program ended during the measurement"
woke_after=$(wakeups)
shown=$(screen | grep 'Packets saved')
tmux_ send-keys -l X
wait_for '(5)\.\.\.QUIT' || fail "X did not stop the log"
sets=$(($(wc -l <"$work/bench.nme") / 3))

awk -v used=$((after - before)) -v hz="$ticks" -v s="$seconds" -v piece="$piece" \
    -v woke=$((woke_after - woke_before)) -v sets="$sets" -v shown="$shown" -v tsv="$tsv" 'BEGIN {
    cpu = used / hz
    if (tsv) {
        printf "tracklog 4800 Bd, program\t%.3f %% CPU\t%d\t-\t-\t-\t-\t-\t-\t%d B a piece, %.3f CPU s, %d wakeups (%.1f/s), %d sets\n",
               100 * cpu / s, s, piece, cpu, woke, woke / s, sets
        exit
    }
    printf "tracklog for %d s at 4800 baud, %d byte(s) a piece: %.3f CPU seconds (%.3f %%), %d wakeups (%.1f a second), %d sets (%s)\n",
           s, piece, cpu, 100 * cpu / s, woke, woke / s, sets, shown
}'
