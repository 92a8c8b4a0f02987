#!/usr/bin/env bash
# Runs vesk2-quartets under mpirun with 2 and 3 ranks (of 2 and 1
# threads) and checks that every output equals the single process's, byte for
# byte; that a fault in the input is told once; and that a rank killed
# midway ends the run with a non-zero status and no output left behind.
#
#   mpi_identity.sh PROGRAM WORKDIR EXAMPLES MPIRUN [MPIRUN ARGUMENTS...]
set -euo pipefail
program=$1
work=$2
examples=$3
shift 3
mpirun=("$@")
source "$(dirname "$0")/random_alignment.sh"

rm -rf "$work" && mkdir -p "$work"
cd "$work"
random_alignment 17 300 5 > random.fa
echo "(((A1,A2),((C1,C2),(D1,D2))),(B1,B2),((E1,E2),(F1,F2)));" > support.nwk
outputs=(table.tsv quartets.txt tree.nwk tree.nwk.boot tree.nwk.branches weights.svg weights.svg.tsv)
cases=(
  "--tree tree.nwk -b 4 --plot weights.svg --quartet-file quartets.txt -o table.tsv random.fa"
  "-q random:2100 -s 9 -p 2 --tree tree.nwk -b 5 --quartet-weights best -o table.tsv random.fa"
  "--species $examples/twelve_taxa.species --tree tree.nwk -b 2 -o table.tsv $examples/twelve_taxa.fa"
  "--support-tree $PWD/support.nwk -q random:9 --tree tree.nwk -b 3 -o table.tsv $examples/twelve_taxa.fa"
  "--assembly search --branch-quartets 4 --tree tree.nwk -b 2 --plot weights.svg -o table.tsv random.fa"
)

for c in "${!cases[@]}"; do
  read -r -a arguments <<< "${cases[$c]}"
  mkdir -p "one-$c" && (cd "one-$c" && "$program" --no-progress -t 1 "${arguments[@]/#random.fa/../random.fa}")
  for layout in "2 2" "3 1"; do
    read -r ranks threads <<< "$layout"
    run="mpi-$c-$ranks-$threads"
    mkdir -p "$run"
    (cd "$run" && "${mpirun[@]}" -np "$ranks" "$program" --no-progress -t "$threads" "${arguments[@]/#random.fa/../random.fa}")
    for output in "${outputs[@]}"; do
      if [[ -e one-$c/$output || -e $run/$output ]]; then cmp "one-$c/$output" "$run/$output"; fi
    done
    echo "case $c, $ranks ranks of $threads threads: the same outputs"
  done
done

# A missing alignment is found by every rank and told by one.
status=0
"${mpirun[@]}" -np 3 "$program" --no-progress missing.fa > /dev/null 2> missing.err || status=$?
[[ $status != 0 && $(grep -c "^cannot open file missing.fa$" missing.err) == 1 ]] || { echo "status $status:" >&2; cat missing.err >&2; exit 1; }
echo "a missing file: told once, status $status"

# Every rank reads the alignment itself, so a pipe cannot be it.
refused() {  # PATH: told once, by the program's own line
  local line="error: under mpirun every rank reads $1 itself, so it must be a file that every rank can open, not a pipe or standard input"
  [[ $status != 0 && $(grep -cxF "$line" piped.err) == 1 ]] || { echo "status $status:" >&2; cat piped.err >&2; exit 1; }
  echo "$1 as the alignment: refused, status $status"
}
status=0
cat random.fa | "${mpirun[@]}" -np 2 "$program" --no-progress /dev/stdin > /dev/null 2> piped.err || status=$?
refused /dev/stdin
status=0
"${mpirun[@]}" -np 2 "$program" --no-progress /dev/fd/7 7< random.fa > /dev/null 2> piped.err || status=$?
refused /dev/fd/7

# Rank 1 killed while it scores: the run fails and leaves no file.
mkdir -p killed && cd killed
"${mpirun[@]}" -np 2 "$program" --no-progress -t 1 -b 50 --tree tree.nwk -o table.tsv ../random.fa 2> run.err &
launcher=$!
rank_one=""
for ((tries = 0; tries < 100; tries++)); do
  [[ -z $rank_one ]] || break
  sleep 0.1
  for pid in $(pgrep -f -- "-b 50 --tree tree.nwk" || true); do
    if tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null | grep -qx 'OMPI_COMM_WORLD_RANK=1'; then rank_one=$pid; fi
  done
done
[[ -n $rank_one ]] || { echo "rank 1 was not found" >&2; exit 1; }
sleep 0.5
kill -9 "$rank_one"
status=0
wait "$launcher" || status=$?
left=$(ls)
[[ $status != 0 && $left == run.err ]] || { echo "status $status, files: $left" >&2; cat run.err >&2; exit 1; }
echo "rank 1 killed: status $status, no output left"
