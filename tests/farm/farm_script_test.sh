#!/usr/bin/env bash
# scripts/farm against a stand-in sbatch: chunks, the job folder, quoting of
# hostile names, the check, and a resubmission that renders only the frames
# missing or damaged. Pictures are compared with a local render by the hash
# of their pixels.
#   farm_script_test.sh TORVANE_RENDER FARM_SCRIPT
set -euo pipefail
render="$1" farm="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

mkdir -p "$tmp/bin"
ln -s "$here/fake_sbatch" "$tmp/bin/sbatch"
export PATH="$tmp/bin:$PATH" FAKE_SBATCH_LOG="$tmp/sbatch.log"

# A folder name no shell may run, and a project file beside it.
out="$tmp/it's \$(touch $tmp/pwned); \`touch $tmp/pwned\` \"x\""
mkdir -p "$out"
printf '{"values": {"timing": "Repeated shots", "quality": "Draft", "temporalQuality": "Draft"}}' >"$tmp/shot.json"
shot=(--plate --width 32 --height 18 --project "$tmp/shot.json" --set "center=16,9")
cd "$tmp"

"$farm" --frames 0-11 --chunk 5 --render "$render" --output "$out/f.####.exr" "${shot[@]}" >"$tmp/first.txt" 2>&1 ||
    fail "first submission: $(cat "$tmp/first.txt")"
[ ! -e "$tmp/pwned" ] || fail "a file name was run as a command"
job="$out/farm-job"
[ "$(cat "$job/submit-1/chunks.txt")" = $'0-4\n5-9\n10-11' ] || fail "chunks: $(cat "$job/submit-1/chunks.txt")"
grep -qx -- "--array=0-2" "$tmp/sbatch.log" || fail "the array job has three tasks"
grep -qx -- "--dependency=afterany:101" "$tmp/sbatch.log" || fail "the check waits for the array job"
cmp -s "$tmp/shot.json" "$job/project.json" || fail "the project file is copied into the job folder"
grep -q "all 12 frames are whole" "$job"/submit-1/logs/check-*.log || fail "check: $(cat "$job"/submit-1/logs/check-*.log)"
[ -s "$job/contact_sheet.png" ] || fail "no contact sheet"

"$render" "${shot[@]}" --frames 0-11 --output "$tmp/local.####.exr" 2>/dev/null
# The hashes of the pixels of every frame, one line each, in frame order.
pixel_hashes() { iinfo --hash "$@" | grep -oE 'SHA-1: [0-9A-F]{40}'; }
local_hashes="$(pixel_hashes "$tmp"/local.*.exr)"
[ "$(wc -l <<<"$local_hashes")" = 12 ] || fail "the local render: $local_hashes"
[ "$(pixel_hashes "$out"/f.*.exr)" = "$local_hashes" ] || fail "the farm's frames differ from the local render"

# A lost frame and a cut-off frame: the check names both, and the same
# command renders only those two again.
rm "$out/f.0003.exr"
head -c 300 "$tmp/local.0008.exr" >"$out/f.0008.exr"
if "$farm" --check "$job" "$job/submit-1" 2>"$tmp/check.txt"; then fail "the check passed with frames missing"; fi
grep -q "2 of 12 frames missing or damaged: 3 8" "$tmp/check.txt" || fail "check: $(cat "$tmp/check.txt")"
"$farm" --frames 0-11 --chunk 5 --render "$render" --output "$out/f.####.exr" "${shot[@]}" >"$tmp/second.txt" 2>&1 ||
    fail "resubmission: $(cat "$tmp/second.txt")"
[ "$(cat "$job/submit-2/chunks.txt")" = $'3\n8' ] || fail "resubmitted chunks: $(cat "$job/submit-2/chunks.txt")"
[ "$(pixel_hashes "$out"/f.*.exr)" = "$local_hashes" ] || fail "re-rendered frames differ from the local render"
"$farm" --frames 0-11 --chunk 5 --render "$render" --output "$out/f.####.exr" "${shot[@]}" | grep -q "nothing to render" ||
    fail "a complete job was submitted again"

# Other settings in the same job folder are refused, and nothing is submitted.
lines="$(wc -l <"$tmp/sbatch.log")"
if "$farm" --frames 0-11 --render "$render" --output "$out/f.####.exr" "${shot[@]}" --set intensity=2 2>"$tmp/other.txt"; then
    fail "a job with other settings was accepted"
fi
grep -q "holds a job with other settings" "$tmp/other.txt" || fail "refusal: $(cat "$tmp/other.txt")"
[ "$(wc -l <"$tmp/sbatch.log")" = "$lines" ] || fail "the refused job was submitted"

# A dry run prints both scripts and writes nothing.
"$farm" --frames 0-3 --render "$render" --output "$tmp/dry/f.####.exr" --plate --dry-run >"$tmp/dry.txt"
grep -q "^# sbatch --parsable --job-name=torvane-render --array=0-0" "$tmp/dry.txt" || fail "dry run: $(cat "$tmp/dry.txt")"
grep -qF -- '"--frames=$frames"' "$tmp/dry.txt" || fail "dry run prints no render script"
grep -q -- "--check" "$tmp/dry.txt" || fail "dry run prints no check script"
[ ! -e "$tmp/dry" ] || fail "a dry run wrote files"

# Settings torvane-render refuses stop the farm before it writes or submits
# anything, under --dry-run too, and say what torvane-render says.
lines="$(wc -l <"$tmp/sbatch.log")"
small=(--plate --width 32 --height 18 --frames 0-3 --render "$render" --output "$tmp/new/f.####.exr")
mkdir -p "$tmp/src"
"$render" --plate --width 32 --height 18 --frame 1001 --quiet --output "$tmp/src/s.1001.exr"
for f in $(seq 1002 1036); do cp "$tmp/src/s.1001.exr" "$tmp/src/s.$f.exr"; done
while IFS='|' read -r bad said; do
    for dry in --dry-run --chunk=2; do
        # The case's own --frames and --source, else those of the small job.
        job_args=("${small[@]}")
        [[ "$bad" != *--frames* ]] || job_args=("${small[@]:0:5}" "${small[@]:7}")
        [[ "$bad" != *--source* ]] || job_args=("${job_args[@]:1}")
        # shellcheck disable=SC2086
        if "$farm" "${job_args[@]}" $bad "$dry" >"$tmp/refused.txt" 2>&1; then fail "$bad $dry was accepted"; fi
        grep -qF -- "$said" "$tmp/refused.txt" || fail "$bad $dry: $(cat "$tmp/refused.txt")"
        grep -q "nothing was written or submitted" "$tmp/refused.txt" || fail "$bad $dry: $(cat "$tmp/refused.txt")"
        if grep -q "^# " "$tmp/refused.txt"; then fail "$bad $dry printed a plan"; fi
        [ ! -e "$tmp/new" ] || fail "$bad $dry wrote $(find "$tmp/new")"
    done
done <<CASES
--preset Carbine_clean|did you mean "Carbine / clean"
--set intensty=2|unknown parameter intensty; did you mean "intensity"
--outptu x|unknown option --outptu; did you mean "--output"
--depth 12|--depth must be float, 16 or 8
--render-scale 2|must be S or SX,SY with values in (0, 1]
--frames 3-1|--frames 3-1 ends before it starts
--frames y|--frames part "y" is not a frame
--frames 1030-1040 --source $tmp/src/absent.####.exr|no source files match
--tiles 2 --render-scale 0.5|it cannot be combined with --render-scale
CASES
# Frames the source does not have fail the render, so torvane-render --check
# refuses them, and the farm with it: no task is planned that fails whole.
if ! "$render" --check --source "$tmp/src/s.####.exr" --frames 1030-1040 --output "$tmp/x.####.exr" \
    >/dev/null 2>"$tmp/said.txt"; then
    if "$farm" --source "$tmp/src/s.####.exr" --frames 1030-1040 --render "$render" --output "$tmp/new/f.####.exr" \
        >"$tmp/refused.txt" 2>&1; then fail "frames the source lacks were submitted"; fi
    grep -qF -- "$(head -n 1 "$tmp/said.txt")" "$tmp/refused.txt" || fail "source frames: $(cat "$tmp/refused.txt")"
    [ ! -e "$tmp/new" ] || fail "frames the source lacks wrote $(find "$tmp/new")"
else
    echo "note: this torvane-render --check passes frames the source lacks; the farm refuses them once it does not"
fi
[ "$(wc -l <"$tmp/sbatch.log")" = "$lines" ] || fail "refused settings were submitted"

# A first submission that sbatch refuses keeps no job folder, so the
# corrected command is not taken for another job. When only the check job
# is refused, the render job (the stand-in's last id) is cancelled first
# (the stand-in has rendered its frames already; they go before the next case).
printf '#!/bin/sh\necho "$@" >>"%s"\n' "$tmp/scancel.log" >"$tmp/bin/scancel"
chmod +x "$tmp/bin/scancel"
if FAKE_SBATCH_REFUSE=torvane-check "$farm" "${small[@]}" >"$tmp/refused.txt" 2>&1; then fail "a refused check job"; fi
grep -q "render job $(cat "$tmp/sbatch.log.count") was cancelled; nothing was kept" "$tmp/refused.txt" ||
    fail "refused check job: $(cat "$tmp/refused.txt")"
[ "$(cat "$tmp/scancel.log")" = "$(cat "$tmp/sbatch.log.count")" ] || fail "scancel was given $(cat "$tmp/scancel.log")"
[ ! -e "$tmp/new/farm-job" ] || fail "a refused check job kept $(find "$tmp/new")"
rm -rf "$tmp/new"
if FAKE_SBATCH_REFUSE=torvane-render "$farm" "${small[@]}" >"$tmp/refused.txt" 2>&1; then fail "a refused render job"; fi
grep -q "sbatch refused the render job; nothing was kept" "$tmp/refused.txt" || fail "refused: $(cat "$tmp/refused.txt")"
[ ! -e "$tmp/new" ] || fail "a refused render job kept $(find "$tmp/new")"
"$farm" "${small[@]}" --set intensity=2 >"$tmp/corrected.txt" 2>&1 || fail "corrected: $(cat "$tmp/corrected.txt")"

# A resubmission that sbatch refuses keeps the job and drops its own submit-N.
rm "$tmp/new/f.0002.exr"
if FAKE_SBATCH_REFUSE=all "$farm" "${small[@]}" --set intensity=2 >/dev/null 2>&1; then fail "a refused resubmission"; fi
[ -e "$tmp/new/farm-job/settings.args" ] && [ -e "$tmp/new/farm-job/submit-1" ] && [ ! -e "$tmp/new/farm-job/submit-2" ] ||
    fail "after a refused resubmission: $(find "$tmp/new/farm-job")"

# The colour options reach every task, the config by a path every node finds:
# --ocio made absolute, else the $OCIO of the submitting shell.
mkdir -p "$tmp/colour"
cp "$(dirname "$render")/colour/config.ocio" "$tmp/colour/studio.ocio"
"$farm" --frames 0-3 --render "$render" --output "$tmp/dry/f.####.exr" --plate --colorspace ACEScg \
    --ocio colour/studio.ocio --dry-run >"$tmp/colour.txt"
grep -q -- "--colorspace ACEScg --ocio $tmp/colour/studio.ocio --output" "$tmp/colour.txt" ||
    fail "colour options: $(grep 'every task runs' "$tmp/colour.txt")"
OCIO=colour/studio.ocio "$farm" --frames 0-3 --render "$render" --output "$tmp/dry/f.####.exr" --plate --dry-run \
    >"$tmp/colour.txt"
grep -q -- "--ocio $tmp/colour/studio.ocio --output" "$tmp/colour.txt" ||
    fail "\$OCIO: $(grep 'every task runs' "$tmp/colour.txt")"

# Options split as torvane-render reads them: short names, --name=value, and
# options newer than the farm script, which it learns from the torvane-render
# it runs (here one with --grain-seed N and the flag -M, --mirror).
mkdir -p "$tmp/newer"
{
    echo '#!/usr/bin/env bash'
    printf 'render=%q\n' "$render"
    cat <<'NEWER'
if [ "$*" = --list-options ]; then "$render" --list-options; printf 'value --grain-seed\nflag --mirror -M\n'; exit; fi
args=()
while [ $# -gt 0 ]; do
    case "$1" in --grain-seed) shift ;; --mirror | -M) ;; *) args+=("$1") ;; esac
    shift
done
exec "$render" "${args[@]}"
NEWER
} >"$tmp/newer/torvane-render"
chmod +x "$tmp/newer/torvane-render"
pattern="$tmp/dry/f.####.exr"
while IFS='|' read -r given runs; do
    # shellcheck disable=SC2086
    "$farm" --frames 0-1 --dry-run $given >"$tmp/split.txt" 2>&1 || fail "$given: $(cat "$tmp/split.txt")"
    grep -qF -- "$runs --frames=CHUNK" "$tmp/split.txt" || fail "$given: $(grep 'every task runs' "$tmp/split.txt")"
done <<CASES
--render $render -o $pattern --plate -q --no-messages|--plate --quiet --no-messages --output $pattern
--render $render --plate -v -o $pattern|--plate --verbose --output $pattern
--render $render --continue-on-error -o$pattern --plate|--continue-on-error --plate --output $pattern
--render=$render --output=$pattern --plate --width=32 --set=intensity=2|--plate --width 32 --set intensity=2 --output $pattern
--render $render --set intensity=2 size=100 --plate -o $pattern|--plate --set intensity=2 --set size=100 --output $pattern
--render $tmp/newer/torvane-render --grain-seed 7 --mirror -o $pattern --plate -qM|--grain-seed 7 --mirror --plate --quiet --mirror --output $pattern
CASES

# A --threads in the settings is the count every task renders with, not a
# second one beside the CPUs Slurm gave it.
"$farm" --frames 0-1 --render "$render" --output "$tmp/threads/f.####.exr" --plate --width 32 --height 18 \
    --threads 1 >"$tmp/threads.txt" 2>&1 || fail "--threads: $(cat "$tmp/threads.txt")"
grep -q "all 2 frames are whole" "$tmp"/threads/farm-job/submit-1/logs/check-*.log ||
    fail "--threads: $(cat "$tmp"/threads/farm-job/submit-1/logs/*.log)"

# Frame lists and patterns as torvane-render takes them: every second
# frame, numbered %04d, in chunks of neighbours in the list.
"$farm" --frames 0-6x2 --chunk 3 --render "$render" --output "$tmp/list/f.%04d.exr" "${shot[@]}" >"$tmp/list.txt" 2>&1 ||
    fail "a frame list: $(cat "$tmp/list.txt")"
[ "$(cat "$tmp/list/farm-job/submit-1/chunks.txt")" = $'0,2,4\n6' ] ||
    fail "list chunks: $(cat "$tmp/list/farm-job/submit-1/chunks.txt")"
"$render" "${shot[@]}" --frames 0-6x2 --output "$tmp/local_list.%04d.exr" 2>/dev/null
[ "$(pixel_hashes "$tmp"/list/f.*.exr)" = "$(pixel_hashes "$tmp"/local_list.*.exr)" ] &&
    [ "$(ls "$tmp/list")" = "$(printf '%s\n' f.0000.exr f.0002.exr f.0004.exr f.0006.exr farm-job)" ] ||
    fail "the listed frames: $(ls "$tmp/list")"

# The contact sheet shows frames of another colourspace through the config's
# display, as torvane-render's own PNG of the same frame does.
aces=(--plate --width 32 --height 18 --colorspace ACEScg --set center=16,9 --set "timing=Repeated shots")
"$farm" --frames 7 --render "$render" --output "$tmp/aces/f.####.exr" "${aces[@]}" >"$tmp/aces.txt" 2>&1 ||
    fail "ACEScg: $(cat "$tmp/aces.txt")"
"$render" "${aces[@]}" --frame 7 --quiet --output "$tmp/aces.png"
oiiotool --fail 0.004 "$tmp/aces.png" --ch R,G,B "$tmp/aces/farm-job/contact_sheet.png" --diff >"$tmp/diff.txt" ||
    fail "the ACEScg contact sheet is no sRGB view of its frame: $(cat "$tmp/diff.txt")"

# Frames in bands: --tiles 3 makes three tasks of each chunk, one a band,
# and the check job joins each frame's bands into the file a whole-frame
# render writes, byte for byte. A lost task leaves its frames missing; the
# same command then renders only the bands they lack.
tiled=(--tiles 3 --chunk 2 --frames 0-2 --render "$render" --output "$out/tiled/f.####.exr" "${shot[@]}" --set showAxes=1)
"$farm" "${tiled[@]}" --dry-run >"$tmp/bands.txt" || fail "tiled dry run: $(cat "$tmp/bands.txt")"
for band in "band 0: rows 0-5, --region 0,0,32,6" "band 2: rows 12-17, --region 0,12,32,18" "chunk 0-1, band 1" "chunk 2, band 2"; do
    grep -qF -- "# $band" "$tmp/bands.txt" || fail "tiled dry run: no $band in $(cat "$tmp/bands.txt")"
done
[ ! -e "$out/tiled" ] || fail "a tiled dry run wrote files"
if FAKE_SBATCH_LOSE=2 "$farm" "${tiled[@]}" >"$tmp/tiled.txt" 2>&1; then :; else fail "tiled: $(cat "$tmp/tiled.txt")"; fi
tjob="$out/tiled/farm-job"
[ "$(cat "$tjob/submit-1/chunks.txt")" = $'0-1 0\n2 0\n0-1 1\n2 1\n0-1 2\n2 2' ] ||
    fail "tiled tasks: $(cat "$tjob/submit-1/chunks.txt")"
grep -q "2 of 3 frames missing or damaged: 0 1" "$tjob"/submit-1/logs/check-*.log ||
    fail "a lost band: $(cat "$tjob"/submit-1/logs/check-*.log)"
"$farm" "${tiled[@]}" >"$tmp/tiled.txt" 2>&1 || fail "tiled resubmission: $(cat "$tmp/tiled.txt")"
[ "$(cat "$tjob/submit-2/chunks.txt")" = "0-1 1" ] || fail "resubmitted bands: $(cat "$tjob/submit-2/chunks.txt")"
grep -q "all 3 frames are whole" "$tjob"/submit-2/logs/check-*.log || fail "tiled: $(cat "$tjob"/submit-2/logs/*.log)"
"$render" "${shot[@]}" --set showAxes=1 --frames 0-2 --output "$tmp/whole.####.exr" 2>/dev/null
for f in 0000 0001 0002; do
    cmp -s "$tmp/whole.$f.exr" "$out/tiled/f.$f.exr" || fail "frame $f joined from bands is not the whole frame's file"
done
[ ! -e "$tmp/pwned" ] || fail "a file name was run as a command"
[ -z "$(ls -A "$tjob/bands")" ] || fail "joined bands were left: $(ls "$tjob/bands")"
# A check job that never ran leaves whole bands: the next run joins them at once.
rm "$out/tiled/f.0002.exr"
if FAKE_SBATCH_REFUSE=torvane-check "$farm" "${tiled[@]}" >/dev/null 2>&1; then fail "a refused check job"; fi
"$farm" "${tiled[@]}" >"$tmp/tiled.txt" 2>&1 || fail "joining whole bands: $(cat "$tmp/tiled.txt")"
grep -q "joined 1 frame(s) from their bands" "$tmp/tiled.txt" && grep -q "nothing to render" "$tmp/tiled.txt" ||
    fail "whole bands: $(cat "$tmp/tiled.txt")"
cmp -s "$tmp/whole.0002.exr" "$out/tiled/f.0002.exr" || fail "frame 2 joined at submission is not the whole frame's file"

# Bad arguments are one clear line each.
while IFS='|' read -r bad said; do
    # shellcheck disable=SC2086
    if "$farm" $bad --render "$render" --output "$tmp/b.####.exr" --dry-run >/dev/null 2>"$tmp/bad.txt"; then
        fail "$bad was accepted"
    fi
    [ "$(wc -l <"$tmp/bad.txt")" -eq 1 ] && grep -qF -- "$said" "$tmp/bad.txt" || fail "$bad: $(cat "$tmp/bad.txt")"
done <<CASES
--chunk 0 --frames 0-1|--chunk must be a positive whole number
--tiles 0 --frames 0-1|--tiles must be a positive whole number
--frames 0-1 --output $tmp/flat.exr|--output was given twice; it takes one value
--frames 0-1 --frames 2-3|--frames was given twice; it takes one value
--chunk 2 --chunk=3 --frames 0-1|--chunk was given twice; it takes one value
--frames 0-1 --region 0,0,4,4|--tiles N renders them in bands
--frame 3|the farm renders --frames LIST
--tiles 19 --frames 0-1 --plate --width 32 --height 18|more bands than the frame's 18 rows
--tiles 2 --frames 0-1 --job $tmp/job#2|the job folder's path may not hold # or @
--tiles 2 --frames 0-1 --passes|--passes is written for whole frames: leave out --tiles
--tiles 2 --frames 0-1 --deep|--deep is written for whole frames: leave out --tiles
CASES
echo "farm script: all checks passed"
