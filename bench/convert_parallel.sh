#!/bin/sh
# plotkeep convert -j over many NMEA logs: the time with one job at once and
# with one per core, the speed-up, and the peak memory of each run (each job
# keeps its own bounded buffers, so N at once may take at most N times one).
#
#   bench/convert_parallel.sh [--tsv] [path/to/plotkeep] [files] [sets]
#
# files (64) logs of sets (100000) realtime-tracklog sets each, converted
# NMEA to GARtrip text; the best of two runs of each. Fails only when it
# cannot measure.

set -u

tsv=0
if [ "${1:-}" = --tsv ]; then
    tsv=1
    shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$here/${BUILD:-build}/plotkeep}
files=${2:-64}
sets=${3:-100000}
cores=$(nproc)

fail() {
    echo "convert_parallel: $*" >&2
    exit 1
}

[ -x "$binary" ] || fail "no program at $binary (build it first)"
[ -x /usr/bin/time ] || fail "/usr/bin/time is not installed"
work=$(mktemp -d "${TMPDIR:-/tmp}/plotkeep-parallel-XXXXXX") || fail "mktemp failed"
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP

# The three sets of the fixture log, again and again: real sentences with
# their checksums.
fixture=$here/tests/fixtures/convert/tracklog.nme
awk -v sets="$sets" '{ line[NR] = $0 } END {
    for (i = 0; i < sets; i++) { k = (i % 3) * 3; print line[k + 1]; print line[k + 2]; print line[k + 3] } }' \
    "$fixture" >"$work/one.nme" || fail "cannot write the logs"
n=1
while [ "$n" -le "$files" ]; do
    cp "$work/one.nme" "$work/log$n.nme" || fail "cannot write the logs"
    n=$((n + 1))
done
rm "$work/one.nme"

# Prints "seconds peak-kB", the better of two runs.
measure() {
    best=""
    for run in 1 2; do
        rm -f "$work"/*.txt
        /usr/bin/time -f '%e %M' -o "$work/time" "$binary" convert -q -j "$1" --to txt "$work"/*.nme ||
            fail "the conversion failed"
        read -r seconds kb <"$work/time"
        if [ -z "$best" ] || awk -v a="$seconds" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
            best="$seconds $kb"
        fi
    done
    echo "$best"
}

one=$(measure 1)
all=$(measure "$cores")
total=$((files * sets))
awk -v one="$one" -v all="$all" -v total="$total" -v files="$files" -v sets="$sets" \
    -v cores="$cores" -v tsv="$tsv" 'BEGIN {
    split(one, a, " "); split(all, b, " ")
    speedup = a[1] > 0 ? a[1] / b[1] : 0
    if (tsv) {
        printf "convert -j %d, %d x %d sets\t%.0f\t%.2f\t\t\t\t\t%.1f\t\t", cores, files, sets, total / b[1], b[1], b[2] / 1024
        printf "%.1fx -j 1 (%.2f s, peak %.1f MB)\n", speedup, a[1], a[2] / 1024
    } else {
        printf "%d logs of %d sets, NMEA to GARtrip text, %d cores\n", files, sets, cores
        printf "  -j 1:  %.2f s, %.0f sets/s, peak %.1f MB\n", a[1], total / a[1], a[2] / 1024
        printf "  -j %d: %.2f s, %.0f sets/s, peak %.1f MB\n", cores, b[1], total / b[1], b[2] / 1024
        printf "  speed-up %.1fx\n", speedup
    }
}'
