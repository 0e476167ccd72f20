#!/bin/bash
# Draws a list of sounds on a SLURM cluster as a job array: each task draws
# its share of the list (quentar --batch --shard slurm), and the tasks
# together make what one quentar --batch of the whole list makes.
#
#   sbatch --array=0-15 quentar.sbatch LIST OUT [option or switch...]
#
# LIST holds the sounds' names, one a line, as find /data -name '*.wav'
# writes them; relative names start from the folder sbatch is run in. Each
# picture goes to OUT/{stem}.png, and task K's report (K from 0, for
# --array=0-15 as for 1-16) to OUT/report-K.jsonl. What follows OUT goes on
# to quentar: switches (/N /H), --jobs 8, or another --out such as
# '/results/{dir}/{stem}.png' when sounds of one name lie in several folders
# (else the second is an error). quentar must be on the tasks' PATH (sbatch
# passes on the PATH it is run with). A picture made already of the same
# sound with the same switches is left alone (--skip-existing): a task that
# is requeued, or the same command submitted again, goes on where it
# stopped. A task whose share holds a file that cannot be drawn ends with
# status 1, and its report says why.
#
# Once every task is done, the reports sorted by "index" are the report of
# one run over the whole list, in its order:
#   jq -c -s 'sort_by(.index)[]' OUT/report-*.jsonl > OUT/report.jsonl
# or, keeping the lines as quentar wrote them:
#   python3 -c 'import json, sys
#   lines = [line for name in sys.argv[1:] for line in open(name, "rb")]
#   lines.sort(key=lambda line: json.loads(line)["index"])
#   sys.stdout.buffer.writelines(lines)' OUT/report-*.jsonl > OUT/report.jsonl
#
# Add the #SBATCH lines your site needs (partition, time); with
# --cpus-per-task=C each task draws C files at once.
#SBATCH --job-name=quentar
set -eu
if [ $# -lt 2 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=0-15 quentar.sbatch LIST OUT [option or switch...]" >&2
  exit 2
fi
list=$1 out=$2
shift 2
task=$(((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN) / SLURM_ARRAY_TASK_STEP))
mkdir -p "$out"
# shellcheck disable=SC2086 # the number of CPUs, or no word at all
exec quentar --batch --shard slurm --skip-existing --out "$out/{stem}.png" \
  ${SLURM_CPUS_PER_TASK:+--jobs $SLURM_CPUS_PER_TASK} "$@" - <"$list" >"$out/report-$task.jsonl"
