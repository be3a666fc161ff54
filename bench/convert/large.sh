#!/usr/bin/env bash
# Large invoice benchmark: UBL invoices of 10 000 and 100 000 lines (bench/convert/
# large_invoice.py), each converted alone by FakturonCli. Reports the wall time (median of the
# runs), the peak memory (resident set) and both against the input size.
#
#   bench/convert/large.sh [build folder] [runs] [baseline build folder] [line counts...]
#   (defaults: build/bench, 3, none, "10000 100000"; build first with "make bench")
#
# With a baseline build every measurement runs both programs in turn, A B A B ..., and reports
# the ratio of each pair (median).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/bench}
runs=${2:-3}
baseline=${3:-}
shift $(( $# < 3 ? $# : 3 ))
counts=("$@")
(( ${#counts[@]} )) || counts=(10000 100000)
source "$here/bench/convert/common.sh"
programs_to_measure "$build" "$baseline"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/out"

for lines in "${counts[@]}"; do
  input="$work/large-$lines.xml"
  python3 "$here/bench/convert/large_invoice.py" "$lines" "$input"
  size_mb=$(awk -v b="$(stat -c %s "$input")" 'BEGIN {printf "%.1f", b/1048576}')
  declare -A secs=() mem=()
  ratios_t=() ratios_m=()
  for ((i = 1; i <= runs; i++)); do
    for p in "${programs[@]}"; do
      rm -rf "$work/out"/*
      /usr/bin/time -f '%e %M' -o "$work/time.txt" "${prog[$p]}" "$input" -o "$work/out" \
        > /dev/null 2> "$work/err.txt" || { echo "failed: $p ($(head -1 "$work/err.txt"))" >&2; exit 1; }
      read -r s k < "$work/time.txt"
      secs[$p]+="$s "
      mem[$p]+="$k "
    done
  done
  for p in "${programs[@]}"; do
    s=$(tr ' ' '\n' <<< "${secs[$p]}" | grep . | median)
    k=$(tr ' ' '\n' <<< "${mem[$p]}" | grep . | median)
    awk -v p="$p" -v n="$lines" -v s="$s" -v k="$k" -v in_mb="$size_mb" \
      'BEGIN {printf "%d lines (%s MB): %s median %.2f s, peak %.0f MB (%.1f times the input)\n", n, in_mb, p, s, k/1024, k/1024/in_mb}'
  done
  if [[ -n "$baseline" ]]; then
    read -r -a sa <<< "${secs[A]}"; read -r -a sb <<< "${secs[B]}"
    read -r -a ma <<< "${mem[A]}"; read -r -a mb <<< "${mem[B]}"
    for i in "${!sa[@]}"; do
      ratios_t+=("$(awk -v a="${sa[$i]}" -v b="${sb[$i]}" 'BEGIN {print (b > 0) ? a/b : 0}')")
      ratios_m+=("$(awk -v a="${ma[$i]}" -v b="${mb[$i]}" 'BEGIN {print a/b}')")
    done
    echo "$lines lines: A/B median of pairs: time $(printf '%s\n' "${ratios_t[@]}" | median), memory $(printf '%s\n' "${ratios_m[@]}" | median)"
  fi
  unset secs mem
done
