#!/bin/bash
# The job script examples/slurm/quentar.sbatch on a real single-node SLURM
# cluster started here from Debian's packages (munged, slurmctld, slurmd, all
# under one temporary folder, on free ports), as the arrays 0-3 and then 1-4:
# the pictures are the bytes of one unsharded batch of the same list, and the
# reports merged by "index" as the script's header says are its report.
# The cluster names no host it must look up: it runs the same where
# localhost has no name (a bare chroot without /etc/hosts).
# Usage: slurm_test.sh BINARY SOURCE_DIR PYTHON [nameless]. nameless: the
# same where localhost has no name, in a mount namespace of its own where
# /etc/hosts is empty unless it has none already. Status 77: skipped.
set -euo pipefail
binary=$1 source=$2 python=$3 names=${4:-}
export PATH=$PATH:/usr/sbin:/sbin

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the SLURM daemons of this test run as root, and this is $(id -un)"
  exit 77
fi
for tool in munged mungekey slurmctld slurmd sbatch sinfo scancel; do
  if ! command -v $tool >/dev/null; then
    echo "skipped: no $tool (./run test installs slurmctld, slurmd, slurm-client and munge)"
    exit 77
  fi
done

# nameless: where localhost has a name, this script again in a mount
# namespace where /etc/hosts (when there is one) is an empty file and
# nsswitch.conf looks hosts up there alone; then localhost must have none.
if [ "$names" = nameless ] && getent hosts localhost >/dev/null; then
  command -v unshare >/dev/null || { echo "skipped: no unshare (util-linux)"; exit 77; }
  # Not in a chroot, whose root is no mount that unshare could make private.
  if ! refusal=$(unshare --mount true 2>&1); then
    echo "skipped: no mount namespace of the test's own here ($refusal)"
    exit 77
  fi
  exec unshare --mount bash -c 'set -eu
    empty=$(mktemp)
    [ ! -e /etc/hosts ] || mount --bind "$empty" /etc/hosts
    if [ -e /etc/nsswitch.conf ]; then
      sed "s/^hosts:.*/hosts: files/" /etc/nsswitch.conf >"$empty.nsswitch"
      mount --bind "$empty.nsswitch" /etc/nsswitch.conf
    fi
    rm -f "$empty" "$empty.nsswitch"
    if getent hosts localhost; then
      echo "skipped: localhost still has a name in a namespace without /etc/hosts"
      exit 77
    fi
    exec bash "$0" "$1" "$2" "$3" nameless' "$0" "$binary" "$source" "$python"
fi
[ "$names" != nameless ] || echo "localhost has no name here"

# A short folder: the munge socket's path must fit in 108 bytes.
dir=$(mktemp -d /tmp/qslurm.XXXXXX)
chmod 711 "$dir" # munged wants its socket's folders searchable and no more
conf=$dir/slurm.conf
daemons=()

# Every process of this cluster carries its SLURM_CONF (the daemons, the
# tasks' steps and their programs); this shell does not.
cluster_processes() {
  grep -lsxzF "SLURM_CONF=$conf" /proc/[0-9]*/environ | cut -d/ -f3 || true
}

alive() {
  [ -e "/proc/$1" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null
}

# The tasks left (after a failure), then the daemons, each by its number: a
# TERM and at most 10 s to end, then KILL; then the folder.
# shellcheck disable=SC2086 # $pids: numbers, one a word
stop_cluster() {
  local pid pids tries
  [ "${started:-0}" -eq 0 ] || timeout 10 env SLURM_CONF="$conf" scancel --full --quiet --user=root 2>/dev/null || true
  pids=$(cluster_processes)
  [ -z "$pids" ] || kill -TERM $pids 2>/dev/null || true
  for ((tries = 0; tries < 100; tries++)); do
    pids=$(for pid in $(cluster_processes) "${daemons[@]}"; do if alive "$pid"; then echo "$pid"; fi; done)
    [ -z "$pids" ] && break
    sleep 0.1
  done
  if [ -n "$pids" ]; then
    echo "these processes of the cluster did not end in 10 s after TERM, killed:" $pids
    kill -KILL $pids 2>/dev/null || true
  fi
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap stop_cluster EXIT

fail() {
  echo "FAILED: $*"
  local log
  # A daemon's standard error where it wrote no log (it ended before).
  for log in "$dir"/*.log "$dir"/*.err "$dir"/jobs/*; do
    [[ $log != *.err || ! -s ${log%.err}.log ]] || continue
    [ -s "$log" ] && { echo "--- the end of $log"; tail -n 15 "$log"; }
  done
  exit 1
}

# munged with a key of its own and explicit paths, in the foreground.
mkdir -m 711 "$dir/munge"
mungekey -c -k "$dir/munge/key" && chmod 600 "$dir/munge/key"
env SLURM_CONF="$conf" munged -F --key-file="$dir/munge/key" --socket="$dir/munge/socket" \
  --pid-file="$dir/munge/pid" --log-file="$dir/munge.log" --seed-file="$dir/munge/seed" 2>"$dir/munge.log" &
daemons+=($!)
for ((tries = 0; tries < 100; tries++)); do
  [ -S "$dir/munge/socket" ] && break
  alive "${daemons[0]}" || fail "munged ended at its start"
  sleep 0.1
done
[ -S "$dir/munge/socket" ] || fail "munged made no socket in 10 s"

# slurm.conf PORT PORT: the controller and the node on those ports, as root,
# without systemd or cgroups; jobs are scheduled at once and forgotten soon.
write_conf() {
  mkdir -p "$dir/state" "$dir/spool"
  cat >"$conf" <<END
ClusterName=quentar
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$1
SlurmdPort=$2
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SlurmdParameters=config_overrides
ReturnToService=2
MinJobAge=4
SchedulerParameters=batch_sched_delay=0
MpiDefault=none
MailProg=/bin/true
NodeName=localhost NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=quentar Nodes=localhost Default=YES MaxTime=INFINITE State=UP
END
  # slurmd finds the cgroup version by the file system on /sys/fs/cgroup and
  # will not start without one (a chroot); version 1 is asked for nothing
  # here, then nothing at all.
  case $(stat -f -c %T /sys/fs/cgroup 2>/dev/null) in
  cgroup2fs | tmpfs) rm -f "$dir/cgroup.conf" ;;
  *) echo "CgroupPlugin=cgroup/v1" >"$dir/cgroup.conf" ;;
  esac
}

# The controller and the node on two ports the kernel has free. The node is
# idle in about 1 s; one that is not in $node_seconds s never will be, and
# the daemons' errors say why. Status 2: a port was taken in between,
# worth a start on two others.
node_seconds=20
# The errors of every start here: Debian's MPI plugin without its PMIx
# library, and the state files of a first start.
start_noise='pmix|MPI:|state file|NOTE: Trying backup'
start_daemons() {
  local ports state deadline why daemon log tries
  ports=$("$python" -c 'import socket
s = [socket.socket() for _ in range(2)]
for one in s:
    one.bind(("127.0.0.1", 0))
print(*(one.getsockname()[1] for one in s))')
  # shellcheck disable=SC2086 # two numbers
  write_conf $ports
  env SLURM_CONF="$conf" slurmctld -D -i 2>"$dir/slurmctld.err" &
  daemons+=($!)
  env SLURM_CONF="$conf" slurmd -D -N localhost 2>"$dir/slurmd.err" &
  daemons+=($!)
  deadline=$((SECONDS + node_seconds))
  # sinfo waits about 10 s for a controller that is not there yet.
  while :; do
    state=$(timeout 3 env SLURM_CONF="$conf" sinfo -h -N -o %t 2>/dev/null || true)
    [ "$state" = idle ] && return 0
    if ! alive "${daemons[-2]}"; then
      why="slurmctld ended"
    elif ! alive "${daemons[-1]}"; then
      why="slurmd ended"
    elif [ $SECONDS -ge $deadline ]; then
      why="the node is not idle in $node_seconds s (sinfo: \"$state\")"
    else
      sleep 0.2
      continue
    fi
    break
  done
  # Each error once, without its time and its count of attempts; from the
  # daemon's standard error where it wrote no log.
  echo "$why, on ports $ports; the daemons' errors:"
  for daemon in slurmctld slurmd; do
    log=$dir/$daemon.log
    [ -s "$log" ] || log=$dir/$daemon.err
    grep -s -E 'error|fatal' "$log" | grep -v -E "$start_noise" |
      sed -E "s/^\[[^]]*\] //; s/, attempt number -?[0-9]+\$//; s/^$daemon: //" | awk '!seen[$0]++' |
      head -n 5 | sed "s/^/$daemon: /" || true
  done
  # Two seconds to end, then KILL: a slurmd that cannot register ends late.
  kill -TERM "${daemons[-1]}" "${daemons[-2]}" 2>/dev/null || true
  for ((tries = 0; tries < 20; tries++)); do
    alive "${daemons[-1]}" || alive "${daemons[-2]}" || break
    sleep 0.1
  done
  kill -KILL "${daemons[-1]}" "${daemons[-2]}" 2>/dev/null || true
  wait "${daemons[-1]}" "${daemons[-2]}" 2>/dev/null || true
  if grep -qs 'Address already in use' "$dir"/slurm*.log "$dir"/slurm*.err; then
    return 2
  fi
  return 1
}
started=0
for _ in 1 2 3; do
  status=0
  start_daemons || status=$?
  if [ $status -eq 0 ]; then
    started=1
    break
  fi
  [ $status -eq 2 ] || fail "no idle SLURM node"
  # A fresh log for the next start.
  rm -f "$dir"/slurm*.log "$dir"/slurm*.err
  sleep 1
done
[ $started -eq 1 ] || fail "no idle SLURM node after three starts, a port taken each time"

# The list: sounds in many formats, names that cannot be drawn, and one sound
# twice (the second time the same output as the first, across the shards).
list=$dir/list.txt
for sound in "$source"/samples/*.voc "$source"/tests/sounds/*; do
  case $sound in *.sh | *.md) continue ;; esac
  echo "$sound"
done >"$list"
echo "$source/samples/hello.voc" >>"$list"
echo "$dir/missing.wav" >>"$list"
switches=(-j 2 /N)

# The unsharded batch, into the folder where the tasks write afterwards (so
# that the reports name the same outputs); then kept aside.
run=$dir/run
mkdir -p "$run"
status=0
"$binary" --batch --out "$run/{stem}.png" "${switches[@]}" - <"$list" >"$dir/report.jsonl" || status=$?
[ $status -eq 1 ] || fail "the unsharded batch ended with status $status, not 1 for the bad files"
mv "$run" "$dir/expected"

# The merges given in the job script's header, with OUT for the tasks' folder.
script=$source/examples/slurm/quentar.sbatch
jq_merge=$(sed -n 's/^#   \(jq .*\)/\1/p' "$script")
python_merge=$(sed -n '/^#   python3 -c/,/OUT\/report-\*/s/^#   //p' "$script")
if [ -z "$jq_merge" ] || [ -z "$python_merge" ]; then
  fail "no merge of the reports in the header of $script"
fi

# array ARRAY: the job script run by sbatch --wait as the array ARRAY over
# the list into $run, with quentar found on PATH; then its pictures and its
# reports, merged both ways, against the unsharded batch's.
array() {
  local status=0 wait_s=120
  mkdir -p "$dir/jobs"
  timeout "$wait_s" env SLURM_CONF="$conf" PATH="$(dirname "$binary"):$PATH" sbatch --wait --quiet --array="$1" \
    --chdir="$dir" --output="$dir/jobs/%A_%a.out" "$script" "$list" "$run" "${switches[@]}" || status=$?
  [ $status -ne 124 ] || fail "sbatch --wait --array=$1 did not end in $wait_s s; squeue: $(timeout 10 \
    env SLURM_CONF="$conf" squeue 2>&1)"
  (cd "$dir" && bash -c "${jq_merge//OUT/$run}") || fail "the jq merge of the reports"
  mv "$run/report.jsonl" "$dir/merged-jq.jsonl"
  (cd "$dir" && bash -c "${python_merge//OUT/$run}") || fail "the Python merge of the reports"
  mv "$run/report.jsonl" "$dir/merged-python.jsonl"
  "$python" - "$dir" "$1" "$status" <<'END' || fail "the array $1 against the unsharded batch"
import glob, json, os, sys
folder, array, status = sys.argv[1], sys.argv[2], int(sys.argv[3])
first, last = (int(n) for n in array.split("-"))
tasks = last - first + 1
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED:", what)
def lines(path):
    with open(path, "rb") as f:
        return [json.loads(line) for line in f]
def without_time(line):
    return {k: v for k, v in line.items() if k != "ms"}
expected = lines(os.path.join(folder, "report.jsonl"))
run = os.path.join(folder, "run")
drawn_file = os.path.join(folder, "drawn")  # the second array's: the pictures removed before it
drawn = set(open(drawn_file).read().split("\n")) if os.path.exists(drawn_file) else None
reports = sorted(glob.glob(os.path.join(run, "report-*.jsonl")))
check(reports == [os.path.join(run, "report-%d.jsonl" % k) for k in range(tasks)],
      "a report for each task, report-0 to report-%d: %r" % (tasks - 1, reports))
worst = 0
for k in range(tasks):
    path = os.path.join(run, "report-%d.jsonl" % k)
    shard = lines(path) if os.path.exists(path) else []
    check([l["index"] for l in shard] == list(range(k, len(expected), tasks)), "task %d's indexes" % k)
    worst = max([worst] + [1 for l in shard if l["status"] == "error"])
check(status == worst, "sbatch --wait's status %d is that of the worst task, %d" % (status, worst))
# A picture there before the array is skipped, one removed is drawn again.
for line in expected:
    if drawn is not None and line["status"] == "ok" and line["out"] not in drawn:
        line["status"] = "skipped"
for merge in ("merged-jq.jsonl", "merged-python.jsonl"):
    merged = [without_time(l) for l in lines(os.path.join(folder, merge))]
    unsharded = [without_time(l) for l in expected]
    wrong = [(a, b) for a, b in zip(merged, unsharded) if a != b][:1]
    check(merged == unsharded, "%s is the unsharded report, times aside (%d lines for %d): %r" %
          (merge, len(merged), len(unsharded), wrong))
pictures = sorted(n for n in os.listdir(run) if n.endswith(".png"))
check(pictures == sorted(os.listdir(os.path.join(folder, "expected"))), "the same pictures: %r" % pictures)
for name in pictures:
    with open(os.path.join(run, name), "rb") as a, open(os.path.join(folder, "expected", name), "rb") as b:
        check(a.read() == b.read(), "the bytes of %s" % name)
print("the array %s: %d tasks, %d lines, %d pictures, %d failures" %
      (array, tasks, len(expected), len(pictures), len(failures)))
sys.exit(1 if failures else 0)
END
}

array 0-3
# Again as 1-4 over the same folder, with every other picture removed: those
# are drawn again, the others are left alone.
rm -f "$run"/report-*.jsonl
pictures=("$run"/*.png)
for ((i = 0; i < ${#pictures[@]}; i += 2)); do
  rm -- "${pictures[i]}"
done
printf '%s\n' "$run"/*.png >"$dir/kept"
"$python" -c 'import json, sys
kept = set(open(sys.argv[2]).read().split())
outs = [json.loads(line)["out"] for line in open(sys.argv[1], "rb")]
print("\n".join(o for o in outs if o not in kept))' "$dir/report.jsonl" "$dir/kept" >"$dir/drawn"
array 1-4
echo "the job script as arrays 0-3 and 1-4 gives the unsharded batch's pictures and report"
