#!/bin/sh
# CPU a set of the log from gpsd against the log from the serial line: one
# hour of a receiver at 1 Hz ($GPRMC, $GPGLL, $PGRMZ a second) replayed a
# hundred times faster, through gpsfake into plotkeep log --gpsd, and
# through gps-sim --nmea --speed 100 over a pseudo-terminal into plotkeep
# log --port, each for the same seconds at the 2-second interval. Only the
# program's CPU is counted (schedstat), not gpsd's or the sender's.
#
#   bench/gpsd_cpu.sh [--tsv] [seconds]
#
# Prints the CPU seconds and sets of each and the ratio of their CPU per
# set, which should stay within 1.5. Fails without gpsfake or a build.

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
seconds=${1:-36}

fail() {
    echo "gpsd_cpu: $*" >&2
    exit 1
}

command -v gpsfake >/dev/null 2>&1 || fail "gpsfake is not installed (Debian's gpsd)"
command -v python3 >/dev/null 2>&1 || fail "python3 is not installed"
[ -x "$binary" ] || fail "no program at $binary (build it first)"
[ -x "$sim" ] || fail "no simulator at $sim (build the tests first)"

work=$(mktemp -d "${TMPDIR:-/tmp}/plotkeep-gpsd-XXXXXX") || fail "mktemp failed"
fake_pid=
sim_pid=
cleanup() {
    # gpsfake busy-loops once its log is out: its group goes with it.
    [ -n "$fake_pid" ] && kill -9 -- "-$fake_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# An hour at 1 Hz, walking north-east, in a Garmin's widths.
python3 - "$work/hour.nme" <<'PY'
import sys
def summed(body):
    sum = 0
    for c in body[1:]:
        sum ^= ord(c)
    return "%s*%02X\r\n" % (body, sum)
with open(sys.argv[1], "w", newline="") as out:
    for n in range(3600):
        h, m, s = 12 + n // 3600, n // 60 % 60, n % 60
        t = "%02d%02d%02d" % (h, m, s)
        lat = "48%06.3f" % (12.345 + n * 0.001 % 40)
        lon = "016%06.3f" % (22.123 + n * 0.001 % 30)
        out.write(summed("$GPRMC,%s,A,%s,N,%s,E,000.0,045.0,230326,003.1,E" % (t, lat, lon)))
        out.write(summed("$GPGLL,%s,N,%s,E,%s,A" % (lat, lon, t)))
        out.write(summed("$PGRMZ,%d,f,3" % (500 + n % 100)))
PY

# The program's CPU nanoseconds once it has run for the seconds, then its
# sets. Started by the caller as "$@".
measure() {
    "$@" &
    pid=$!
    sleep "$seconds"
    used=$(awk '{ print $1 }' "/proc/$pid/schedstat" 2>/dev/null)
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    echo "${used:-0}"
}

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# setsid: gpsfake and its gpsd in a group of their own, ended together.
setsid gpsfake -1 -q -c 0.0033 -P "$port" "$work/hour.nme" >"$work/gpsfake.out" 2>&1 &
fake_pid=$!
tries=0
until python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 1)" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || fail "gpsfake did not listen"
    sleep 0.05
done
gpsd_ns=$(measure "$binary" log --gpsd "127.0.0.1:$port" -q -o "$work/gpsd.nme")
kill -9 -- "-$fake_pid" 2>/dev/null
fake_pid=
gpsd_sets=$(grep -c RMC "$work/gpsd.nme")

(cd "$work" && exec "$sim" --nmea --link COM1 --speed 100 --log "$work/hour.nme" >sim.out) &
sim_pid=$!
tries=0
until [ -L "$work/COM1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "the simulator made no COM1 link"
    sleep 0.05
done
serial_ns=$(measure "$binary" log --port "$work/COM1" -q -o "$work/serial.nme")
serial_sets=$(grep -c RMC "$work/serial.nme")

[ "$gpsd_sets" -gt 0 ] && [ "$serial_sets" -gt 0 ] || fail "no sets ($gpsd_sets from gpsd, $serial_sets serial)"
awk -v g="$gpsd_ns" -v gs="$gpsd_sets" -v s="$serial_ns" -v ss="$serial_sets" -v t="$seconds" -v tsv="$tsv" 'BEGIN {
    gper = g / gs / 1e6; sper = s / ss / 1e6
    if (tsv) {
        printf "log from gpsd, an hour at 100x\t%.3f ms CPU a set\t%d\t-\t-\t-\t-\t-\t-\t%.2f x the serial log (%.3f ms a set; %d and %d sets in %d s)\n",
               gper, gs, gper / sper, sper, gs, ss, t
        exit
    }
    printf "from gpsd: %.3f CPU s, %d sets, %.3f ms a set\nserial:    %.3f CPU s, %d sets, %.3f ms a set\nratio %.2f (within 1.5 wanted)\n",
           g / 1e9, gs, gper, s / 1e9, ss, sper, gper / sper
}'
