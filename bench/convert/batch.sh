#!/usr/bin/env bash
# Batch conversion benchmark: the sample invoices repeated to at least 500 files, converted by
# one FakturonCli run. Reports milliseconds per invoice (median of several runs), the time of a
# single invoice from a cold start (median) and the peak memory of the batch run.
#
#   bench/convert/batch.sh [build folder] [sample folder] [runs]
#   (defaults: build/bench, ../shared/testdata, 5; build first with "make bench")
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build/bench}
samples=${2:-$here/../shared/testdata}
runs=${3:-5}
cli="$build/src/cli/FakturonCli"
[[ -x "$cli" ]] || { echo "FakturonCli not found in $build (run: make bench)" >&2; exit 1; }
[[ -d "$samples" ]] || { echo "sample folder $samples not found" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
export XDG_CACHE_HOME="$work/cache"

mapfile -t files < <(find "$samples" -name '*.xml' | sort)
n=0
while (( n < 500 )); do
  for f in "${files[@]}"; do
    cp "$f" "$work/in/$(printf '%04d' $n)-$(basename "$f")"
    n=$((n + 1))
  done
done
echo "batch: $n invoices from ${#files[@]} samples"

now_ns() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

times=()
for ((i = 1; i <= runs; i++)); do
  rm -rf "$work/out"/*
  t0=$(now_ns)
  "$cli" "$work/in" -o "$work/out" -ueberschreiben > /dev/null
  t1=$(now_ns)
  times+=($(( (t1 - t0) / 1000 )))
done
per=$(printf '%s\n' "${times[@]}" | median)
awk -v us="$per" -v n="$n" 'BEGIN {printf "batch: median %.1f ms in all, %.2f ms per invoice\n", us/1000, us/1000/n}'

/usr/bin/time -v "$cli" "$work/in" -o "$work/out" -ueberschreiben > /dev/null 2> "$work/time.txt"
awk -F': ' '/Maximum resident set size/ {printf "batch: peak memory %.1f MB\n", $2/1024}' "$work/time.txt"

single="${files[0]}"
for f in "${files[@]}"; do [[ "$f" == *01.01a-INVOICE_ubl.xml ]] && single=$f; done
cold=()
for ((i = 1; i <= runs * 2; i++)); do
  rm -rf "$work/cache" "$work/out"/*
  t0=$(now_ns)
  "$cli" "$single" -o "$work/out" -ueberschreiben > /dev/null
  t1=$(now_ns)
  cold+=($(( (t1 - t0) / 1000 )))
done
awk -v us="$(printf '%s\n' "${cold[@]}" | median)" -v f="$(basename "$single")" \
  'BEGIN {printf "single invoice (%s), cold start: median %.1f ms\n", f, us/1000}'
