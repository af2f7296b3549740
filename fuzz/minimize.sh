#!/usr/bin/env bash
# Minimizes a finished campaign's queues into the committed corpus:
#
#   fuzz/minimize.sh TOOL
#
# afl-cmin keeps, for each fixed shape, the fewest queue files that reach all
# of the shape's edges; their union becomes fuzz/corpus/TOOL/input, and the
# command-line campaign's minimized queue fuzz/corpus/TOOL/argv. Files are
# named by content hash. Uses FUZZ_BUILD and FUZZ_RUNS as run-campaign.sh does.
set -euo pipefail
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$fuzz_dir")
[ $# -eq 1 ] || { echo "usage: $0 TOOL" >&2; exit 2; }
tool=$1
build=${FUZZ_BUILD:-$(dirname "$repo")/build-afl}
run=${FUZZ_RUNS:-$(dirname "$repo")/fuzz-runs}/$tool
timeout=${FUZZ_TIMEOUT:-2000}
export AFL_QUIET=1 AFL_SKIP_CPUFREQ=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=0

# afl-cmin refuses to work in /tmp: the scratch folder is in the campaign's.
scratch=$run/cmin
rm -rf "$scratch"
mkdir -p "$scratch"

# Every queue file of the fixed-shape instances once.
mkdir -p "$scratch/all"
for file in "$run"/files/*/queue/id:*; do
    cp "$file" "$scratch/all/$(sha1sum < "$file" | cut -c1-16)"
done

corpus=$fuzz_dir/corpus/$tool
rm -rf "$corpus/input" "$corpus/argv"
mkdir -p "$corpus/input" "$corpus/argv"
number=0
while read -r name first rest; do
    [ "$name" = "$tool" ] && [ "$first" != argv ] || continue
    number=$((number + 1))
    work=$scratch/work-$number
    mkdir -p "$work"
    shape="$first${rest:+ $rest}"
    args=${shape//\{work\}/$work}
    args=${args//\{repo\}/$repo}
    # shellcheck disable=SC2086
    afl-cmin -e -i "$scratch/all" -o "$scratch/shape$number" -t "$timeout" -m none -- "$build/bin/$tool" $args \
        > "$scratch/cmin$number.log" 2>&1
    cp "$scratch/shape$number"/* "$corpus/input/"
done < <(grep -v '^#' "$fuzz_dir/shapes.txt")

mkdir -p "$scratch/argv-all" "$scratch/work-argv"
for file in "$run"/argv/*/queue/id:*; do
    cp "$file" "$scratch/argv-all/$(sha1sum < "$file" | cut -c1-16)"
done
afl-cmin -e -i "$scratch/argv-all" -o "$scratch/argv" -t "$timeout" -m none \
    -- "$build/argv/$tool-argv" "$scratch/work-argv" @@ > "$scratch/cmin-argv.log" 2>&1
cp "$scratch/argv"/* "$corpus/argv/"

# The inputs of the tool's findings stay in the corpus, whatever afl-cmin
# makes of them once they are fixed.
for file in "$fuzz_dir/findings/$tool"-*.input; do
    [ -f "$file" ] && cp "$file" "$corpus/input/$(sha1sum < "$file" | cut -c1-16)"
done

chmod 644 "$corpus"/input/* "$corpus"/argv/*
echo "$tool: $(ls "$corpus/input" | wc -l) input files, $(ls "$corpus/argv" | wc -l) command-line cases," \
     "$(du -sk "$corpus" | cut -f1) KB"
