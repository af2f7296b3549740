#!/usr/bin/env bash
# One fuzz campaign for one tool:
#
#   fuzz/run-campaign.sh TOOL MINUTES
#
# Starts one afl-fuzz instance per shape of TOOL in shapes.txt, all at once and
# each for MINUTES: the fixed shapes fuzz the input file, the argv shape the
# command line and the input together. Needs fuzz/build.sh first.
# Environment: FUZZ_BUILD (default /work/build-afl), FUZZ_RUNS (default
# /tmp/polytools-fuzz), FUZZ_TIMEOUT (hang limit in ms, default 2000).
# Results: FUZZ_RUNS/TOOL/, with summary.txt; crashes and hangs under
# FUZZ_RUNS/TOOL/*/*/crashes and .../hangs.
set -euo pipefail
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$fuzz_dir")
[ $# -eq 2 ] || { echo "usage: $0 TOOL MINUTES" >&2; exit 2; }
tool=$1
minutes=$2
build=${FUZZ_BUILD:-$(dirname "$repo")/build-afl}
runs=${FUZZ_RUNS:-$(dirname "$repo")/fuzz-runs}
timeout=${FUZZ_TIMEOUT:-2000}
binary=$build/bin/$tool
driver=$build/argv/$tool-argv
[ -x "$binary" ] && [ -x "$driver" ] || { echo "$binary or $driver missing: run fuzz/build.sh" >&2; exit 2; }

run=$runs/$tool
if [ -e "$run" ]; then
    mv "$run" "$run.$(date +%Y%m%d-%H%M%S)"
fi
mkdir -p "$run/seeds/input" "$run/seeds/argv"

# The shapes of this tool: fixed argument lists, and first lines for the
# command-line seeds.
fixed=()
argv_lines=()
while read -r name first rest; do
    [ "$name" = "$tool" ] || continue
    if [ "$first" = argv ]; then
        [ -n "$rest" ] && argv_lines+=("$rest")
    else
        fixed+=("$first${rest:+ $rest}")
    fi
done < <(grep -v '^#' "$fuzz_dir/shapes.txt")

# Input seeds: the examples and the test inputs (OFF files for apexgauge),
# small ones only, and the committed corpus.
add_seed() {
    local file=$1
    [ -f "$file" ] && [ "$(stat -c %s "$file")" -le 65536 ] || return 0
    cp "$file" "$run/seeds/input/$(sha1sum < "$file" | cut -c1-16)"
}
if [ "$tool" = apexgauge ]; then
    dicts=(-x "$fuzz_dir/dict/off.dict")
    for file in "$repo"/tests/cases/apexgauge/*/in/* "$repo"/tests/cases/meshport/*/out/*.off; do add_seed "$file"; done
else
    dicts=(-x "$fuzz_dir/dict/vrml.dict")
    for file in "$repo"/examples/*.wrl "$repo"/tests/cases/{meshport,huecarry,skinwrap,facetblend}/*/in/*; do
        add_seed "$file"
    done
fi
if [ -d "$fuzz_dir/corpus/$tool/input" ]; then
    for file in "$fuzz_dir/corpus/$tool/input"/*; do add_seed "$file"; done
fi
# One seed with a line longer than 49999 characters, with a marker or a vertex
# where a reader that took lines in pieces of that size would cut it.
pad=$(printf '%*s' 49990 '')
if [ "$tool" = apexgauge ]; then
    { printf 'OFF\n4 1 4\n%s0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n' "$pad"; } > "$run/seeds/input/long-line"
else
    { head -n 3 "$repo/examples/cube.wrl"; printf '%s# IndexedFaceSet coordIndex [\n' "$pad"
      tail -n +4 "$repo/examples/cube.wrl"; } > "$run/seeds/input/long-line"
fi

# Command-line seeds: each fixed shape and each extra first line over a few
# small inputs; huecarry's carry a second file after a "%%" line.
partner=$repo/examples/tessary-frame.wrl
small=$(ls -S -r "$run/seeds/input" | head -n 6)
index=0
make_argv_seed() {
    local line=$1 input=$2
    index=$((index + 1))
    {
        printf '%s\n' "$line"
        cat "$input"
        if [ "$tool" = huecarry ]; then
            printf '%%%%\n'
            cat "$partner"
        fi
    } > "$run/seeds/argv/seed$index"
}
for shape in "${fixed[@]}"; do
    line=${shape//\{work\}\//}
    line=${line//\{repo\}\/examples\/tessary-frame.wrl/in2.wrl}
    line=${line//@@/in.wrl}
    argv_lines+=("$line")
done
for line in "${argv_lines[@]}"; do
    for input in $small; do make_argv_seed "$line" "$run/seeds/input/$input"; done
done
if [ -d "$fuzz_dir/corpus/$tool/argv" ]; then
    cp "$fuzz_dir/corpus/$tool/argv"/* "$run/seeds/argv/" 2>/dev/null || true
fi

export AFL_NO_UI=1 AFL_SKIP_CPUFREQ=1 AFL_QUIET=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=0
seconds=$((minutes * 60))
common=(-t "$timeout" -m none -V "$seconds")

pids=()
number=0
for shape in "${fixed[@]}"; do
    number=$((number + 1))
    work=$run/work-$number
    mkdir -p "$work"
    args=${shape//\{work\}/$work}
    args=${args//\{repo\}/$repo}
    role=-S
    [ $number -eq 1 ] && role=-M
    echo "shape$number: $tool $shape" >> "$run/shapes"
    # shellcheck disable=SC2086
    afl-fuzz -i "$run/seeds/input" -o "$run/files" $role "shape$number" "${common[@]}" "${dicts[@]}" \
        -- "$binary" $args > "$run/shape$number.log" 2>&1 &
    pids+=($!)
done
echo "argv: $tool-argv WORKDIR @@" >> "$run/shapes"
afl-fuzz -i "$run/seeds/argv" -o "$run/argv" -M argv "${common[@]}" "${dicts[@]}" -x "$fuzz_dir/dict/argv.dict" \
    -- "$driver" "$run/work-argv" @@ > "$run/argv.log" 2>&1 &
pids+=($!)

status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done

# CPU time of all instances and their targets, read in this shell (a
# subshell would see none of it).
times > "$run/cpu"

# Summary from each instance's fuzzer_stats.
field() { sed -n "s/^$1 *: *//p" "$2"; }
{
    echo "campaign: $tool, $minutes minutes per instance, hang limit $timeout ms"
    cat "$run/shapes"
    printf '%-8s %9s %12s %8s %8s %8s %8s %8s\n' instance run_time execs execs/s corpus edges crashes hangs
    total_time=0 total_execs=0 total_crashes=0 total_hangs=0
    for stats in "$run"/files/*/fuzzer_stats "$run"/argv/*/fuzzer_stats; do
        [ -f "$stats" ] || continue
        name=$(basename "$(dirname "$stats")")
        printf '%-8s %8ss %12s %8s %8s %8s %8s %8s\n' "$name" "$(field run_time "$stats")" \
            "$(field execs_done "$stats")" "$(field execs_per_sec "$stats")" "$(field corpus_count "$stats")" \
            "$(field edges_found "$stats")/$(field total_edges "$stats")" \
            "$(field saved_crashes "$stats")" "$(field saved_hangs "$stats")"
        total_time=$((total_time + $(field run_time "$stats")))
        total_execs=$((total_execs + $(field execs_done "$stats")))
        total_crashes=$((total_crashes + $(field saved_crashes "$stats")))
        total_hangs=$((total_hangs + $(field saved_hangs "$stats")))
    done
    echo "total: run_time ${total_time}s ($((total_time / 60)) instance-minutes), execs $total_execs, crashes $total_crashes, hangs $total_hangs"
    echo "CPU (user, system) of all instances and their targets: $(tail -n 1 "$run/cpu")"
} | tee "$run/summary.txt"
exit $status
