# Shared by the conversion benchmarks (sourced, not run): the programs to measure and a median.
#
#   programs_to_measure BUILD [BASELINE]   sets programs=(A [B]) and prog[A], prog[B] to the
#                                          FakturonCli of each build; exits when one is missing

programs_to_measure() {
  local build=$1 baseline=${2:-}
  local cli="$build/src/cli/FakturonCli"
  [[ -x "$cli" ]] || { echo "FakturonCli not found in $build (run: make bench)" >&2; exit 1; }
  programs=(A)
  declare -gA prog=([A]="$cli")
  if [[ -n "$baseline" ]]; then
    [[ -x "$baseline/src/cli/FakturonCli" ]] || { echo "FakturonCli not found in $baseline" >&2; exit 1; }
    programs+=(B)
    prog[B]="$baseline/src/cli/FakturonCli"
    echo "A: $cli"
    echo "B: ${prog[B]}"
  fi
}

# The median of the numbers on standard input, one per line.
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
