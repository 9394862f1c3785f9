#!/usr/bin/env bash
# scripts/farm on a real Slurm cluster: one node started on this machine
# (munged, slurmctld and slurmd on localhost with their own socket, ports,
# state and spool folders and a generated slurm.conf, all in a temporary
# folder, stopped at the end whatever happens). Twelve tiny frames in four
# chunks must match a local render pixel for pixel, a resubmission after
# a frame is lost renders that frame alone, and frames rendered in bands
# join into the files of a local render. Skipped (exit 77) where Slurm is
# not installed; scripts/test --farm installs it.
#   slurm_farm_test.sh TORVANE_RENDER FARM_SCRIPT
set -euo pipefail
render="$1" farm="$2"
skip() { echo "SKIPPED: $*"; exit 77; }
for tool in munged slurmctld slurmd sbatch squeue sinfo scancel iinfo; do
    command -v "$tool" >/dev/null ||
        skip "$tool is not installed (Debian packages slurm-wlm and munge; scripts/test --farm installs them)"
done
[ "$(id -u)" -eq 0 ] || skip "the one-node cluster runs its daemons as root"
key=/etc/munge/munge.key
[ -r "$key" ] || skip "no munge key at $key (the munge package creates it)"

tmp="$(mktemp -d)"
chmod 755 "$tmp"  # munged wants its socket's folder reachable by every user
pids=()
cleanup() {
    # Only this test's own cluster is asked, never one the machine belongs to.
    if [ "${SLURM_CONF:-}" = "$tmp/slurm.conf" ]; then scancel --quiet --user="$(id -un)" 2>/dev/null || true; fi
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    for log in "$tmp"/slurmctld.log "$tmp"/slurmd.log "$tmp"/out/farm-job/submit-*/logs/*; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 15 "$log" >&2; }
    done
    exit 1
}

# Two free ports on localhost, below the kernel's ephemeral range: a port in
# it may be the local end of another program's connection (or its TIME_WAIT)
# and then cannot be bound although nothing listens on it.
ephemeral_low="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
[ "$ephemeral_low" -gt 21000 ] 2>/dev/null || ephemeral_low=32768
port_in_use() {
    if command -v ss >/dev/null 2>&1; then
        [ -n "$(ss -Htan "( sport = :$1 )" 2>/dev/null)" ]
    else
        (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
    fi
}
free_port() {
    local port
    for _ in $(seq 100); do
        port=$((20000 + RANDOM % (ephemeral_low - 20000)))
        [ "$port" != "${1:-}" ] || continue
        port_in_use "$port" || { echo "$port"; return 0; }
    done
    return 1
}
ctld_port="$(free_port)" || fail "no free port"
slurmd_port="$(free_port "$ctld_port")" || fail "no free port"

munged --foreground --force "--socket=$tmp/munge.sock" "--key-file=$key" "--pid-file=$tmp/munged.pid" \
    "--log-file=$tmp/munged.log" "--seed-file=$tmp/munged.seed" &
pids+=($!)
for _ in $(seq 50); do [ -S "$tmp/munge.sock" ] && break; sleep 0.1; done
[ -S "$tmp/munge.sock" ] || fail "munged did not start: $(cat "$tmp/munged.log" 2>/dev/null)"

cpus="$(nproc)"
[ "$cpus" -le 4 ] || cpus=4
mkdir -p "$tmp/state" "$tmp/spool"
cat >"$tmp/slurm.conf" <<CONF
ClusterName=torvane$$
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
AuthType=auth/munge
AuthInfo=socket=$tmp/munge.sock
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MailProg=/bin/true
SlurmdParameters=config_overrides
NodeName=torvane1 NodeHostname=$(hostname -s) NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1024 State=UNKNOWN
PartitionName=farmtest Nodes=torvane1 Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$tmp/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" >"$tmp/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -N torvane1 -f "$SLURM_CONF" >"$tmp/slurmd.out" 2>&1 &
pids+=($!)
state=""
for _ in $(seq 100); do
    state="$(sinfo -h -n torvane1 -o %T 2>/dev/null || true)"
    [ "$state" = idle ] && break
    sleep 0.3
done
[ "$state" = idle ] || fail "the node did not come up (state \"$state\")"

# Waits at most two minutes for the jobs of a submission to leave the queue.
wait_for() {
    local jobs="$(cat "$1/render.job"),$(cat "$1/check.job")"
    for _ in $(seq 240); do
        [ -z "$(squeue -h -j "$jobs" 2>/dev/null)" ] && return 0
        sleep 0.5
    done
    fail "jobs $jobs still queued after two minutes: $(squeue 2>&1)"
}
pixel_hashes() { iinfo --hash "$@" | grep -oE 'SHA-1: [0-9A-F]{40}'; }

shot=(--plate --width 32 --height 18 --set "timing=Repeated shots" --set quality=Draft --set temporalQuality=Draft)
out="$tmp/out"
submit() { "$farm" --frames 0-11 --chunk 3 --partition farmtest --render "$render" --output "$out/f.####.exr" "${shot[@]}"; }
submit >"$tmp/submit.txt" 2>&1 || fail "submission: $(cat "$tmp/submit.txt")"
job="$out/farm-job"
wait_for "$job/submit-1"
[ "$(wc -l <"$job/submit-1/chunks.txt")" = 4 ] || fail "chunks: $(cat "$job/submit-1/chunks.txt")"
[ "$(ls "$job"/submit-1/logs/render-*.log | wc -l)" = 4 ] || fail "four array tasks ran"
grep -q "all 12 frames are whole" "$job"/submit-1/logs/check-*.log || fail "the check job did not pass"
[ -s "$job/contact_sheet.png" ] || fail "no contact sheet"

"$render" "${shot[@]}" --frames 0-11 --output "$tmp/local.####.exr" 2>/dev/null
local_hashes="$(pixel_hashes "$tmp"/local.*.exr)"
[ "$(wc -l <<<"$local_hashes")" = 12 ] || fail "the local render"
[ "$(pixel_hashes "$out"/f.*.exr)" = "$local_hashes" ] || fail "the farm's frames differ from the local render"

rm "$out/f.0006.exr"
submit >"$tmp/resubmit.txt" 2>&1 || fail "resubmission: $(cat "$tmp/resubmit.txt")"
wait_for "$job/submit-2"
[ "$(cat "$job/submit-2/chunks.txt")" = "6" ] || fail "resubmitted chunks: $(cat "$job/submit-2/chunks.txt")"
grep -q "all 12 frames are whole" "$job"/submit-2/logs/check-*.log || fail "the second check did not pass"
[ "$(pixel_hashes "$out"/f.*.exr)" = "$local_hashes" ] || fail "the re-rendered frame differs from the local render"

# One frame across the farm: two frames in three bands each, joined by the
# check job into the files a local render writes, byte for byte.
tiled() { "$farm" --frames 0-1 --tiles 3 --partition farmtest --render "$render" --output "$tmp/tiled/f.####.exr" "${shot[@]}"; }
tiled >"$tmp/tiled.txt" 2>&1 || fail "tiled submission: $(cat "$tmp/tiled.txt")"
wait_for "$tmp/tiled/farm-job/submit-1"
[ "$(cat "$tmp/tiled/farm-job/submit-1/chunks.txt")" = $'0-1 0\n0-1 1\n0-1 2' ] ||
    fail "band tasks: $(cat "$tmp/tiled/farm-job/submit-1/chunks.txt")"
grep -q "all 2 frames are whole" "$tmp"/tiled/farm-job/submit-1/logs/check-*.log ||
    fail "the tiled check did not pass: $(cat "$tmp"/tiled/farm-job/submit-1/logs/*.log)"
for f in 0000 0001; do
    cmp -s "$tmp/local.$f.exr" "$tmp/tiled/f.$f.exr" || fail "frame $f joined from bands differs from the local render"
done
echo "farm on Slurm: twelve frames in four chunks, and two in three bands each, match the local render"
