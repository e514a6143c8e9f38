#!/bin/bash
# bench/bench_open_peers.sh BENCH_DIR FILE.tmx SRC TGT [ROUNDS] [JOB_ROUNDS]
#
# Quillon's open beside two XML tools on the same file, in rounds taken in turn so that the load of the machine
# falls on both alike:
#   - open: bench_document's open steps (classify, rewrite with the language scan and the copy, load), summed,
#     against `xmllint --stream --noout FILE` (ROUNDS rounds each, 10 unless given); the median of each, their
#     ratio, and the slowest round of the open over its fastest;
#   - job: bench_workflow's open + Replace all + save against `xmlstarlet ed` upper-casing the SRC segments
#     (JOB_ROUNDS rounds each, 5 unless given); the median of each and their ratio.
# BENCH_DIR holds bench_document and bench_workflow (build/release/bench). The peers are the distribution's:
#   apt-get install libxml2-utils xmlstarlet
set -euo pipefail
if [ $# -lt 4 ]; then
    sed -n '2,12p' "$0" >&2
    exit 1
fi
bench=$1 file=$2 src=$3 tgt=$4 rounds=${5:-10} job_rounds=${6:-5}
for tool in xmllint xmlstarlet; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: apt-get install libxml2-utils xmlstarlet" >&2; exit 1; }
done

now_ms() { date +%s%N | awk '{ printf "%.1f", $1 / 1e6 }'; }
# The median, fastest and slowest of the numbers on standard input.
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                             printf "%.1f %.1f %.1f\n", m, v[1], v[NR] }'; }

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
open_ms=() lint_ms=()
for ((r = 1; r <= rounds; ++r)); do
    steps=$("$bench/bench_document" "$file" "$src" "$tgt" |
            awk '$1 == "classify" || $1 == "rewrite_scan" || $1 == "load" { s += $2 } END { printf "%.1f", s }')
    open_ms+=("$steps")
    t0=$(now_ms); xmllint --stream --noout "$file"; t1=$(now_ms)
    lint_ms+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')")
    echo "round $r: open ${open_ms[-1]} ms, xmllint ${lint_ms[-1]} ms"
done
read -r om omin omax < <(printf '%s\n' "${open_ms[@]}" | stats)
read -r lm lmin lmax < <(printf '%s\n' "${lint_ms[@]}" | stats)
echo "open_median: $om ms (fastest $omin, slowest $omax, slowest/fastest $(awk -v a="$omax" -v b="$omin" 'BEGIN { printf "%.2f", a / b }'))"
echo "xmllint_median: $lm ms (fastest $lmin, slowest $lmax)"
echo "open_per_xmllint: $(awk -v a="$om" -v b="$lm" 'BEGIN { printf "%.3f", a / b }')"

job_ms=() star_ms=()
for ((r = 1; r <= job_rounds; ++r)); do
    job=$("$bench/bench_workflow" "$file" "$src" "$tgt" |
          awk '$1 == "open_ms:" || $1 == "replace_all_ms:" || $1 == "save_ms:" { s += $2 } END { printf "%.1f", s }')
    job_ms+=("$job")
    t0=$(now_ms)
    xmlstarlet ed -u "//tuv[@xml:lang='$src']/seg" \
        -x "translate(.,'abcdefghijklmnopqrstuvwxyz','ABCDEFGHIJKLMNOPQRSTUVWXYZ')" "$file" >/dev/null
    t1=$(now_ms)
    star_ms+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')")
    echo "job round $r: quillon ${job_ms[-1]} ms, xmlstarlet ${star_ms[-1]} ms"
done
read -r jm jmin jmax < <(printf '%s\n' "${job_ms[@]}" | stats)
read -r sm smin smax < <(printf '%s\n' "${star_ms[@]}" | stats)
echo "job_median: $jm ms (fastest $jmin, slowest $jmax)"
echo "xmlstarlet_median: $sm ms (fastest $smin, slowest $smax)"
echo "xmlstarlet_per_job: $(awk -v a="$sm" -v b="$jm" 'BEGIN { printf "%.2f", a / b }') x"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
