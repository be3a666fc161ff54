#!/usr/bin/env bash
# Batch conversion benchmark: the sample invoices repeated to at least 500 files, converted by
# one FakturonCli run. Reports milliseconds per invoice (median of several runs), the peak
# memory of the batch run, the sizes of the PDF files it writes and the time of a single invoice
# from a cold start (median).
#
#   bench/convert/batch.sh [build folder] [sample folder] [runs] [baseline build folder]
#   (defaults: build/bench, $FAKTURON_CORPUS or else the project's tests/data/invoices, 5, none;
#   build first with "make bench")
#
# With a baseline build (for instance of the main branch, built in a folder of its own), every
# measurement runs both programs in turn, A B A B ..., on the same files and reports the ratio
# of each pair's times (median): the machine's drift then moves both alike.
# FAKTURON_ARGS adds switches to every conversion of both programs, for instance
# FAKTURON_ARGS=-ohneoriginal.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/bench}
samples=${2:-${FAKTURON_CORPUS:-$here/tests/data/invoices}}
runs=${3:-5}
baseline=${4:-}
read -r -a extra <<< "${FAKTURON_ARGS:-}"
[[ -d "$samples" ]] || { echo "sample folder $samples not found" >&2; exit 1; }
source "$here/bench/convert/common.sh"
programs_to_measure "$build" "$baseline"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"

mapfile -t files < <(find "$samples" -name '*.xml' | sort)
n=0
while (( n < 500 )); do
  for f in "${files[@]}"; do
    cp "$f" "$work/in/$(printf '%04d' $n)-$(basename "$f")"
    n=$((n + 1))
  done
done
echo "batch: $n invoices from ${#files[@]} samples${extra[*]:+, switches: ${extra[*]}}"

now_ns() { date +%s%N; }
# Microseconds of one run of the command.
timed() {
  local t0 t1
  t0=$(now_ns)
  "$@" > /dev/null 2> "$work/err.txt" || { echo "failed: $* ($(head -1 "$work/err.txt"))" >&2; return 1; }
  t1=$(now_ns)
  echo $(( (t1 - t0) / 1000 ))
}
# The median of the times of each program and, with a baseline, of the ratios A/B.
report() {
  local label=$1 unit=$2 divisor=$3
  local -n ta=$4
  awk -v us="$(printf '%s\n' "${ta[@]}" | median)" -v d="$divisor" -v l="$label" -v u="$unit" \
    'BEGIN {printf "%s: A median %.2f %s\n", l, us/1000/d, u}'
  if [[ -n "$baseline" ]]; then
    local -n tb=$5
    local ratios=() i
    for i in "${!ta[@]}"; do ratios+=("$(awk -v a="${ta[$i]}" -v b="${tb[$i]}" 'BEGIN {print a/b}')"); done
    awk -v us="$(printf '%s\n' "${tb[@]}" | median)" -v d="$divisor" -v l="$label" -v u="$unit" \
      -v r="$(printf '%s\n' "${ratios[@]}" | median)" \
      'BEGIN {printf "%s: B median %.2f %s; A/B median of pairs %.3f\n", l, us/1000/d, u, r}'
  fi
}

batch_a=() batch_b=()
for ((i = 1; i <= runs; i++)); do
  for p in "${programs[@]}"; do
    rm -rf "$work/out"/*
    t=$(timed "${prog[$p]}" "$work/in" -o "$work/out" -ueberschreiben "${extra[@]}")
    if [[ $p == A ]]; then batch_a+=("$t"); else batch_b+=("$t"); fi
  done
done
report batch "ms per invoice" "$n" batch_a batch_b

# What merely reading and parsing the same files costs: the yardstick of the batch target.
if command -v xmllint > /dev/null; then
  lint=()
  for ((i = 1; i <= runs; i++)); do
    lint+=("$(timed xmllint --noout "$work"/in/*.xml)")
  done
  us=$(printf '%s\n' "${lint[@]}" | median)
  ua=$(printf '%s\n' "${batch_a[@]}" | median)
  awk -v l="$us" -v a="$ua" -v n="$n" \
    'BEGIN {printf "batch: xmllint --noout %.3f ms per invoice; A is %.1f times that\n", l/1000/n, a/l}'
  if [[ -n "$baseline" ]]; then
    awk -v l="$us" -v b="$(printf '%s\n' "${batch_b[@]}" | median)" \
      'BEGIN {printf "batch: B is %.1f times xmllint\n", b/l}'
  fi
fi

for p in "${programs[@]}"; do
  /usr/bin/time -v "${prog[$p]}" "$work/in" -o "$work/out" -ueberschreiben "${extra[@]}" \
    > /dev/null 2> "$work/time.txt"
  awk -F': ' -v p="$p" '/Maximum resident set size/ {printf "batch: %s peak memory %.1f MB\n", p, $2/1024}' \
    "$work/time.txt"
done

# Sizes: every invoice of the batch under its own name.
for p in "${programs[@]}"; do
  rm -rf "$work/sizes" && mkdir -p "$work/sizes"
  "${prog[$p]}" "$work/in" -o "$work/sizes" -muster '{Datei}' -ueberschreiben "${extra[@]}" \
    > /dev/null 2> "$work/err.txt" || { echo "failed: $p ($(head -1 "$work/err.txt"))" >&2; exit 1; }
  find "$work/sizes" -name '*.pdf' -printf '%s %f\n' | sort -n | awk -v p="$p" \
    '{s += $1; a[NR] = $1; f[NR] = $2} END {if (NR) printf "sizes: %s %d PDFs, mean %.1f kB, largest %.1f kB, smallest %.1f kB (%s)\n", p, NR, s/NR/1000, a[NR]/1000, a[1]/1000, f[1]}'
done

single="${files[0]}"
for f in "${files[@]}"; do [[ "$f" == *01.01a-INVOICE_ubl.xml ]] && single=$f; done
cold_a=() cold_b=()
for ((i = 1; i <= runs * 2; i++)); do
  for p in "${programs[@]}"; do
    rm -rf "$work/out"/*
    t=$(timed "${prog[$p]}" "$single" -o "$work/out" -ueberschreiben "${extra[@]}")
    if [[ $p == A ]]; then cold_a+=("$t"); else cold_b+=("$t"); fi
  done
done
report "single invoice ($(basename "$single")), cold start" ms 1 cold_a cold_b
