#!/usr/bin/env bash
# End to end: a single-node Slurm cluster of its own (munged, slurmctld and
# slurmd on free loopback ports, all state in a temporary folder) runs the
# Slurm recipe, examples/scale-out/slurm.sh: a job array of 4 shards against a
# slow implementation and the merge after it. The merge must pass with the
# union of the shards' coverage for the correct implementation and fail for a
# faulty one. Exits 77 (skipped), saying why, when Slurm or MUNGE is not
# installed or cannot start here.
#
#   scale_out_slurm_test.sh TESTER PRIMER IMPLEMENTATIONS_DIR RECIPES_DIR
set -uo pipefail
tester=$1 primer=$2 implementations=$3 recipes=$4
# shellcheck source=scale_out_test_lib.sh
. "$(dirname "$0")/scale_out_test_lib.sh"

need "$tester" munged slurmctld slurmd sbatch sinfo scancel python3

dir=$(mktemp -d "${TMPDIR:-/tmp}/tester-slurm.XXXXXX")
pids=()
cleanup() {
  scancel --quiet --name=tester-shards,tester-merge >/dev/null 2>&1
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  rm -rf "$dir"
}
trap cleanup EXIT

# Free ports on the loopback interface for this cluster alone, so that runs of
# this test side by side do not meet.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
ports = []
sockets = [socket.socket() for _ in range(2)]
for s in sockets:
    s.bind(("127.0.0.1", 0))
    ports.append(s.getsockname()[1])
print(*ports)')
host=$(hostname -s)
user=$(id -un)
mkdir -p "$dir/state" "$dir/spool" "$dir/munge" "$dir/out" "$dir/out-fault"
chmod 700 "$dir/munge"

# The daemons die with this script even when it is killed (a test's timeout),
# where setpriv can tell them to.
guard=()
setpriv --help 2>&1 | grep -q -- --pdeathsig && guard=(setpriv --pdeathsig KILL)

dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$dir/munge/munge.key"
munge_socket=$dir/munge/socket
"${guard[@]}" munged --force --socket="$munge_socket" --key-file="$dir/munge/munge.key" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munge/munged.log" \
  --seed-file="$dir/munge/munged.seed" --foreground >"$dir/munge/out" 2>&1 &
pids+=($!)

cpus=$(nproc)
cat >"$dir/slurm.conf" <<CONF
ClusterName=tester-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=$user
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$munge_socket
CredType=cred/munge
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
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/builtin
# Jobs waiting on a dependency start within a second of it, not at the next
# pass of a minute.
SchedulerParameters=sched_interval=1
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP OverSubscribe=FORCE:4
CONF
export SLURM_CONF=$dir/slurm.conf

for _ in $(seq 50); do [ -S "$munge_socket" ] && break; sleep 0.1; done
[ -S "$munge_socket" ] || skip "munged did not start: $(tail -3 "$dir/munge/out" "$dir/munge/munged.log" 2>&1)"
"${guard[@]}" slurmctld -D -i >"$dir/slurmctld.out" 2>&1 &
pids+=($!)
"${guard[@]}" slurmd -D -N "$host" >"$dir/slurmd.out" 2>&1 &
pids+=($!)
ready=false
for _ in $(seq 120); do
  if [ "$(sinfo -h -N -o '%t' 2>/dev/null)" = idle ]; then
    ready=true
    break
  fi
  sleep 0.5
done
$ready || skip "the local Slurm cluster did not start: $(tail -n 3 "$dir"/slurm*.log "$dir"/slurm*.out 2>&1)"
echo "local Slurm cluster up: $host, ports $ctld_port and $slurmd_port"

slow="$recipes/slow-implementation.sh"
# The timeout only guards against a hang.
run_recipe() {  # OUT IMPLEMENTATION
  OUT=$1 SHARDS=4 TESTER=$tester timeout 280 "$recipes/slurm.sh" --primer "$primer" -i SHIL -o LIQ,CHOC \
    -n 200 -s 42 -- "$slow" 5 "$2"
}

run_recipe "$dir/out" "$implementations/drinks-machine"
status=$?
[ "$status" -eq 0 ] || fail "the merge of the correct implementation's shards exited $status"
check_union "$dir/out" 200

run_recipe "$dir/out-fault" "$implementations/drinks-machine-early-choc"
status=$?
[ "$status" -eq 1 ] || fail "the merge of the faulty implementation's shards exited $status, not 1"
grep -q '^FAIL in shard' "$dir/out-fault/merge.out" || fail "no FAIL line in the merge's output"
echo "PASSED: a Slurm job array of 4 shards and its merge"
