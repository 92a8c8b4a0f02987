#!/usr/bin/env bash
# Kills a run with a checkpoint (kill -9, every process of its session) at random
# moments, resumes it each time with the same command, and checks that the
# final outputs equal those of a run never interrupted.
#
#   kill_and_resume.sh PROGRAM WORKDIR [LAUNCHER ARGUMENTS...]
# A launcher (e.g. mpirun -np 2) runs the interrupted runs; the reference
# run is always one process.
set -euo pipefail
program=$1
work=$2
shift 2
launcher=("$@")
source "$(dirname "$0")/random_alignment.sh"
RANDOM=${KILL_SEED:-2718}
wanted=${KILLS:-4}  # kills that come after a save, of at most 5 times as many

rm -rf "$work" && mkdir -p "$work/reference" "$work/resumed"
random_alignment 20 1000 11 > "$work/alignment.fa"
# --exact: the general decomposition keeps the run long enough for kills after a save.
arguments=(--no-progress --exact -t 2 -b 3 --tree tree.nwk --quartet-file quartets.txt --plot plot.svg -o table.tsv
  ../alignment.fa)
outputs=(table.tsv quartets.txt tree.nwk tree.nwk.boot plot.svg plot.svg.tsv)

start=$(date +%s%N)
(cd "$work/reference" && "$program" "${arguments[@]}")
milliseconds=$((($(date +%s%N) - start) / 1000000))
# The kills fall within the time of a whole run as it is launched: mpirun's
# start-up, long on a loaded machine, would otherwise take every kill before
# the first save.
if ((${#launcher[@]} > 0)); then
  mkdir -p "$work/timed"
  start=$(date +%s%N)
  (cd "$work/timed" && "${launcher[@]}" "$program" "${arguments[@]}" 2> /dev/null)
  milliseconds=$((($(date +%s%N) - start) / 1000000))
fi

# A checkpoint is its list, the list's temporary and two files of saves, however many saves.
checkpoint_files='run\.ckpt\(\.tmp\|\.scores\|\.replicates\)\?'
# what the checkpoint's list says is saved: quartets and replicates
saved() { awk '$1 == "scores" { q += $2 } $1 == "replicates" { r = $2 } END { printf "%d %d", q, r }' run.ckpt 2> /dev/null; }

cd "$work/resumed"
interrupted=0
for ((k = 1; k <= 5 * wanted && interrupted < wanted; k++)); do
  setsid "${launcher[@]}" "$program" "${arguments[@]}" --checkpoint run.ckpt > /dev/null 2> killed.err &
  leader=$!
  sleep "$(awk -v ms=$((RANDOM % (milliseconds + 1))) 'BEGIN { printf "%.3f", ms / 1000 }')"
  # mpirun puts each rank in a process group of its own, and a rank left
  # running could finish the run, and remove its checkpoint, behind the
  # resume's back: the whole session goes, as a batch system ends a job.
  pkill -9 -s "$leader" || true
  status=0
  wait "$leader" 2> /dev/null || status=$?
  while pgrep -s "$leader" > /dev/null; do sleep 0.05; done
  if ((status == 0)); then
    echo "kill $k: the run had finished" && rm -f "${outputs[@]}" run.ckpt*
    continue
  fi
  if grep -q '^error' killed.err; then cat killed.err >&2 && exit 1; fi
  others=$(ls | grep '^run\.ckpt' | grep -v -x "$checkpoint_files" | tr '\n' ' ' || true)
  [[ -z $others ]] || { echo "kill $k: the checkpoint has more files: $others" >&2; exit 1; }
  read -r quartets replicates <<< "$(saved)"
  echo "kill $k: interrupted with ${quartets:-0} quartets and ${replicates:-0} replicates saved"
  ((${quartets:-0} > 0)) && ((interrupted += 1))
done
# The last resume tells how much was saved: the scoring pass and each of the
# 3 replicates over the 4845 quartets of 20 taxa.
read -r quartets replicates <<< "$(saved)"
"${launcher[@]}" "$program" "${arguments[@]}" --checkpoint run.ckpt --keep-checkpoint 2> resumed.err
share=$(((${quartets:-0} + ${replicates:-0} * 4845) * 100 / (4845 * 4)))
said="resumed: $share % done"
if ((${quartets:-0} + ${replicates:-0} > 0)) && ! grep -qx "$said" resumed.err; then
  echo "the resume did not say '$said':" >&2 && cat resumed.err >&2 && exit 1
fi
rm resumed.err
for output in "${outputs[@]}"; do
  cmp "$work/reference/$output" "$output"
done
left=$(ls | grep -v -x killed.err | sort | tr '\n' ' ')
[[ $left == "plot.svg plot.svg.tsv quartets.txt run.ckpt run.ckpt.replicates run.ckpt.scores table.tsv tree.nwk tree.nwk.boot " ]] ||
  { echo "files left behind: $left" >&2; exit 1; }
((interrupted == wanted)) || { echo "only $interrupted kills came after a save: too few to tell" >&2; exit 1; }

# The same checkpoint under other options is refused, and nothing is written.
rm -f "${outputs[@]}"
status=0
"$program" --no-progress -p 2 -b 3 --tree tree.nwk -o table.tsv --checkpoint run.ckpt ../alignment.fa 2> refused.err || status=$?
expected="error: the checkpoint run.ckpt belongs to a run with another input or other options; resume it with that run's command, or remove run.ckpt and the files run.ckpt.* to start again"
[[ $status == 1 && "$(cat refused.err)" == "$expected" ]] || { echo "status $status:" >&2; cat refused.err >&2; exit 1; }
for output in "${outputs[@]}"; do [[ ! -e $output ]] || { echo "$output was written" >&2; exit 1; }; done
echo "resumed after $((k - 1)) kills: outputs equal the uninterrupted run's"

# Rerun without --keep-checkpoint, the kept checkpoint writes the outputs again and goes.
"${launcher[@]}" "$program" "${arguments[@]}" --checkpoint run.ckpt 2> /dev/null
for output in "${outputs[@]}"; do cmp "$work/reference/$output" "$output"; done
left=$(ls | grep '^run\.ckpt' || true)
[[ -z $left ]] || { echo "the checkpoint of a completed run is left: $left" >&2; exit 1; }
rm -f "${outputs[@]}"

# Ctrl-C on a run with a checkpoint says how to go on; the first save is awaited.
if ((${#launcher[@]} == 0)); then
  rm -f run.ckpt*
  "$program" "${arguments[@]}" --checkpoint run.ckpt > /dev/null 2> interrupted.err &
  leader=$!
  for ((wait = 0; wait < 600; wait++)); do
    read -r quartets replicates <<< "$(saved)"
    ((${quartets:-0} > 0)) && break
    sleep 0.05
  done
  kill -INT "$leader"
  status=0
  wait "$leader" || status=$?
  [[ $status == 130 && "$(tail -n 1 interrupted.err)" == "interrupted; rerun the same command to resume" ]] ||
    { echo "status $status after SIGINT:" >&2; cat interrupted.err >&2; exit 1; }
  for output in "${outputs[@]}"; do [[ ! -e $output ]] || { echo "$output was written" >&2; exit 1; }; done
  [[ -s run.ckpt && -s run.ckpt.scores ]] || { echo "the interrupted run's checkpoint is gone" >&2; exit 1; }
  echo "interrupted with SIGINT: told how to resume"
fi
