#!/usr/bin/env bash
# The short libFuzzer run that CI makes of each tool: fuzz/smoke.sh BIN
# [TOOL...] runs BIN/fuzz-TOOL (the fuzz preset's targets, all five by
# default) for FUZZ_SECONDS (20) seconds each, side by side, on a scratch
# copy of its committed corpus with its dictionary. Fails when a target
# crashes, leaks, hangs past 10 s on one input or prints a sanitizer report;
# the input that did it is kept in BIN/../fuzz-findings/ and named.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:?usage: fuzz/smoke.sh BIN [TOOL...]}" && pwd)
shift
if [ $# -eq 0 ]; then
    mapfile -t tools < <(grep '^[a-z]' "$here/../tools.txt")
else
    tools=("$@")
fi
seconds=${FUZZ_SECONDS:-20}
findings=$(dirname "$bin")/fuzz-findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

run() {
    local tool=$1 dict=vrml.dict
    [ "$tool" = apexgauge ] && dict=off.dict
    mkdir "$work/$tool"
    # New inputs go to the scratch folder; the committed corpus is only read.
    "$bin/fuzz-$tool" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -dict="$here/dict/$dict" -artifact_prefix="$findings/$tool-" \
        "$work/$tool" "$here/corpus/$tool/input" "$here/corpus/$tool/argv" >"$work/$tool.log" 2>&1
}

pids=()
for tool in "${tools[@]}"; do
    run "$tool" &
    pids+=($!)
done
failed=0
for k in "${!tools[@]}"; do
    tool=${tools[$k]}
    if wait "${pids[$k]}"; then
        echo "fuzz: $tool: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$tool.log" | grep -Eo '[0-9]+$') runs in ${seconds} s, no crash"
    else
        failed=1
        echo "fuzz: $tool FAILED" >&2
        grep -E 'ERROR:|runtime error:|SUMMARY:|Test unit written to|DEATH|timeout' "$work/$tool.log" >&2 || tail -40 "$work/$tool.log" >&2
    fi
done
exit "$failed"
