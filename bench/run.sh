#!/usr/bin/env bash
# Benchmarks the tools beside their anchors (cat, sed, meshlabserver) and
# writes the table of medians, ratios and targets to stdout and RESULTS.md.
#   bench/run.sh BUILD_DIR [DATA_DIR [WASM_BUILD_DIR]]
# BUILD_DIR holds bin/<tool>; DATA_DIR (default /tmp/polytools-bench) gets the
# generated inputs and the outputs of the runs; WASM_BUILD_DIR, when given,
# holds the WebAssembly build (bin/<tool>.wasm), run under node beside the
# native one. A tool without a binary is skipped with a line saying so.
set -u

BUILD=${1:?usage: bench/run.sh BUILD_DIR [DATA_DIR [WASM_BUILD_DIR]]}
DATA=${2:-/tmp/polytools-bench}
WASM=${3:+$(cd "$3" && pwd)/bin}
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=$(cd "$BUILD" && pwd)/bin
OUT=$DATA/out
WORK=$DATA/runs
RESULTS=$HERE/RESULTS.md

updated=no
for need in hyperfine:hyperfine /usr/bin/time:time sed:sed xvfb-run:xvfb meshlabserver:meshlab; do
    if ! command -v "${need%%:*}" >/dev/null; then
        echo "installing ${need#*:}"
        [ $updated = yes ] || { apt-get update >/dev/null; updated=yes; }
        apt-get install -y "${need#*:}" >/dev/null || { echo "cannot install ${need#*:}"; exit 1; }
    fi
done

# The inputs, written again when generate.py has changed since.
stamp=$(sha256sum "$HERE/generate.py" | cut -d' ' -f1)
if [ "$(cat "$DATA/.generated" 2>/dev/null)" != "$stamp" ]; then
    echo "generating the inputs in $DATA"
    python3 "$HERE/generate.py" "$DATA" || exit 1
    echo "$stamp" >"$DATA/.generated"
fi
rm -rf "$OUT" "$WORK"
mkdir -p "$OUT" "$WORK"

# The sed stand-ins. huecarry: splice in the source's colour table lines and
# its first colour index line. skinwrap -f Gold: the material block after the
# DEF MATER line in place of the old fields. facetblend: the statement after
# every IndexedFaceSet line.
cat >"$WORK/huecarry.sed" <<EOF
/color \[/r $DATA/source.table
/color \[/,/]/{/color \[/b;/]/b;d}
0,/colorIndex/{/colorIndex/{n;r $DATA/source.values
d}}
EOF
printf '%s\n' '#Begin: Statements added or altered by skinwrap v0.5' '#Simulate Gold' \
    '	diffuseColor 0.751640 0.606480 0.226480' '	specularColor 0.628281 0.555802 0.366065' \
    '	emissiveColor 0.000000 0.000000 0.000000' '	shininess 0.400000' '	transparency 0.000000' \
    '}' '#End: Statements added or altered by skinwrap.' >"$WORK/gold.block"
cat >"$WORK/skinwrap.sed" <<EOF
/DEF MATER/r $WORK/gold.block
/DEF MATER/,/}/{/DEF MATER/!d}
EOF
printf '%s\n' '/IndexedFaceSet/a creaseAngle 3.140000000000000\t\t# Statement added or altered by facetblend v0.3' \
    >"$WORK/facetblend.sed"

ROWS=$WORK/rows.tsv
printf 'load.start\t\t%s\t\n' "$(cut -d' ' -f1-3 /proc/loadavg)" >"$ROWS"
# The sources' revision when the run starts (the binaries should be built from it).
rev=$(git -C "$HERE" rev-parse --short HEAD 2>/dev/null)
[ -n "$(git -C "$HERE/.." status --porcelain -- common meshport huecarry skinwrap facetblend apexgauge 2>/dev/null)" ] &&
    rev="$rev, with uncommitted changes in the tool sources"
# A binary is stale when its tool's sources or common/ changed after it was
# built (the Windows and browser halves of common/ are not built here).
for tool in meshport huecarry skinwrap facetblend apexgauge; do
    [ -x "$BIN/$tool" ] || continue
    if [ -n "$(cd "$HERE/.." && find common "$tool" -type f ! -name 'platform_windows*' ! -name 'platform_wasm*' -newer "$BIN/$tool" 2>/dev/null |
        head -1)" ]; then
        rev="${rev:-unknown}; the $tool binary is older than its sources"
    fi
done
printf 'revision\t\t%s\t\n' "${rev:-unknown}" >>"$ROWS"

# timed KEY RUNS WARMUP COMMAND PEAK [PREPARE]: hyperfine on COMMAND; appends
# KEY, COMMAND, median and PEAK (KB) to the rows. Every timed run starts
# after a sync (and PREPARE, when given, before it), so that no run pays for
# writing back what an earlier one left dirty.
timed() {
    local key=$1 runs=$2 warmup=$3 command=$4 peak=$5 prepare="${6:+$6; }sync" median
    if ! hyperfine --style basic --prepare "$prepare" --runs "$runs" --warmup "$warmup" --export-json "$WORK/$key.json" \
        "$command" >"$WORK/$key.hyperfine" 2>&1; then
        echo "   failed, see $WORK/$key.hyperfine"
        printf '%s\t%s\tfailed\t%s\n' "$key" "$command" "$peak" >>"$ROWS"
        return
    fi
    median=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["median"])' \
        "$WORK/$key.json")
    echo "   median ${median} s, peak ${peak} KB"
    printf '%s\t%s\t%s\t%s\n' "$key" "$command" "$median" "$peak" >>"$ROWS"
}

peakOf() {
    sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/$1.time"
}

# bench KEY RUNS WARMUP COMMAND: one /usr/bin/time -v run for the peak memory
# (it also warms the cache), then the timed runs.
bench() {
    local key=$1 runs=$2 warmup=$3 command=$4
    echo "== $key: $command"
    case $command in
    *'>'* | *';'*) /usr/bin/time -v -o "$WORK/$key.time" sh -c "$command" >/dev/null 2>&1 ;;
    *) /usr/bin/time -v -o "$WORK/$key.time" $command >/dev/null 2>&1 ;;
    esac
    timed "$key" "$runs" "$warmup" "$command" "$(peakOf "$key")"
}

have() {
    [ -x "$BIN/$1" ] && return 0
    echo "-- skipped $1: no binary at $BIN/$1"
    printf '%s\t\tmissing\t\n' "$1" >>"$ROWS"
    return 1
}

# meshlabserver runs under its own X server; its peak is measured inside it,
# and that run is its warm-up.
meshlab() {
    local key=$1 runs=$2 command=$3
    echo "== $key: $command"
    xvfb-run -a /usr/bin/time -v -o "$WORK/$key.time" $command >/dev/null 2>&1
    timed "$key" "$runs" 0 "xvfb-run -a $command" "$(peakOf "$key")"
}

for size in limit stream; do
    in=$DATA/$size.wrl
    src=$DATA/$size.source.wrl
    if [ $size = limit ]; then runs=10; else runs=5; fi
    bench $size.cat-null $runs 1 "cat $in > /dev/null"
    bench $size.cat-copy $runs 1 "cat $in > $OUT/cat.wrl"
    # The same copy made as durable as the tools make their outputs: on disk
    # (fsync) before the command ends.
    bench $size.cat-copy-sync $runs 1 "cat $in > $OUT/cat.wrl && sync $OUT/cat.wrl"
    rm -f "$OUT/cat.wrl"
    if have huecarry; then
        bench $size.huecarry 5 1 "$BIN/huecarry $src $in $OUT/huecarry.wrl"
        bench $size.sed-huecarry 5 1 "sed -f $WORK/huecarry.sed $in > $OUT/sed-huecarry.wrl"
        bench $size.sed-huecarry-sync 5 1 "sed -f $WORK/huecarry.sed $in > $OUT/sed-huecarry.wrl && sync $OUT/sed-huecarry.wrl"
        cmp -s "$OUT/huecarry.wrl" "$OUT/sed-huecarry.wrl" && same=yes || same=no
        printf '%s.huecarry-same\t\t%s\t\n' $size $same >>"$ROWS"
        rm -f "$OUT/huecarry.wrl" "$OUT/sed-huecarry.wrl"
    fi
    if have skinwrap; then
        bench $size.skinwrap 5 1 "$BIN/skinwrap -f Gold $in $OUT/skinwrap.wrl"
        bench $size.sed-skinwrap 5 1 "sed -f $WORK/skinwrap.sed $in > $OUT/sed-skinwrap.wrl"
        bench $size.sed-skinwrap-sync 5 1 "sed -f $WORK/skinwrap.sed $in > $OUT/sed-skinwrap.wrl && sync $OUT/sed-skinwrap.wrl"
        rm -f "$OUT/skinwrap.wrl" "$OUT/sed-skinwrap.wrl"
    fi
    if have facetblend; then
        bench $size.facetblend 5 1 "$BIN/facetblend $in $OUT/facetblend.wrl"
        bench $size.sed-facetblend 5 1 "sed -f $WORK/facetblend.sed $in > $OUT/sed-facetblend.wrl"
        bench $size.sed-facetblend-sync 5 1 "sed -f $WORK/facetblend.sed $in > $OUT/sed-facetblend.wrl && sync $OUT/sed-facetblend.wrl"
        cmp -s "$OUT/facetblend.wrl" "$OUT/sed-facetblend.wrl" && same=yes || same=no
        printf '%s.facetblend-same\t\t%s\t\n' $size $same >>"$ROWS"
        rm -f "$OUT/facetblend.wrl" "$OUT/sed-facetblend.wrl"
    fi
done

in=$DATA/limit.wrl
if have meshport; then
    bench limit.meshport 5 1 "$BIN/meshport -o $in $OUT/meshport.txt"
    # cat moving what meshport moves: the input read three times, then the
    # two outputs' bytes written once (copied from the run above).
    mv "$OUT/meshport.txt" "$WORK/moved.txt"
    mv "$OUT/meshport.off" "$WORK/moved.off"
    printf 'limit.meshport-bytes\t\t%s\t\n' $(($(stat -c %s "$WORK/moved.txt") + $(stat -c %s "$WORK/moved.off"))) \
        >>"$ROWS"
    bench limit.cat-moved 5 1 \
        "cat $in $in $in > /dev/null; cat $WORK/moved.txt > $OUT/moved.txt; cat $WORK/moved.off > $OUT/moved.off"
    bench limit.cat-moved-sync 5 1 \
        "cat $in $in $in > /dev/null; cat $WORK/moved.txt > $OUT/moved.txt; cat $WORK/moved.off > $OUT/moved.off; sync $OUT/moved.txt $OUT/moved.off"
    rm -f "$WORK"/moved.* "$OUT"/moved.* "$OUT"/meshport.*
fi
meshlab limit.meshlab 2 "meshlabserver -i $in -o $OUT/meshlab.off"
rm -f "$OUT"/meshlab.off

# Peak memory on one line of 128 MiB in a small model, and on the model
# without it (the tables the model needs). Not timed: the long lines are
# refused. Rows: the exit status with the peak, and the last line printed.
peak() {
    local key=$1 command=$2 status
    echo "== $key: $command"
    (cd "$OUT" && /usr/bin/time -v -o "$WORK/$key.time" $command >"$WORK/$key.out" 2>&1)
    status=$(sed -n 's/.*Exit status: //p' "$WORK/$key.time")
    echo "   exit ${status:-?}, peak $(peakOf "$key") KB: $(grep -v '^$' "$WORK/$key.out" | tail -n 1)"
    printf '%s\t%s\texit %s\t%s\n' "$key" "$command" "${status:-?}" "$(peakOf "$key")" >>"$ROWS"
    printf '%s-said\t\t%s\t\n' "$key" "$(grep -v '^$' "$WORK/$key.out" | tail -n 1 | tr '\t' ' ')" >>"$ROWS"
}
if have meshport; then
    peak mem.meshport-base "$BIN/meshport -o $DATA/long-base.wrl base.txt"
    peak mem.meshport "$BIN/meshport -o $DATA/long-face.wrl long.txt"
fi
if have huecarry; then
    peak mem.huecarry-base "$BIN/huecarry $DATA/long-base.wrl $DATA/long-base.wrl base.wrl"
    peak mem.huecarry "$BIN/huecarry $DATA/long-colours.wrl $DATA/long-base.wrl long.wrl"
fi
rm -f "$OUT"/base.* "$OUT"/long.*
# The longest line of each memory input, its line end included.
for name in long-face long-colours; do
    printf 'longest.%s\t\t%s\t\n' $name \
        "$(python3 -c 'import sys; print(max(len(l) for l in open(sys.argv[1], "rb")))' "$DATA/$name.wrl")" >>"$ROWS"
done

off=$DATA/limit.off
bench off.cat-null 30 3 "cat $off > /dev/null"
have apexgauge && bench off.apexgauge 30 3 "$BIN/apexgauge $off 0 1 2"
meshlab off.meshlab 5 "meshlabserver -i $off"

# The WebAssembly build on the same inputs, each tool in a folder of hard
# links to its inputs (a file there with one link is an output, removed
# before each run): the whole command under node (start, loading and
# compiling the module, reading the folder, the run, writing the outputs
# back), and runTool alone in a running process, as a page runs a tool once
# it has loaded. The outputs and the console bytes are compared with the
# native build's on the same inputs.
wasm_bench() {
    local tool=$1 inputs=$2 dir=$WORK/wasm.$1 native=$WORK/wasm.$1.native name same=yes
    shift 2
    local key=wasm.$tool command="cd $dir && node $HERE/../tests/wasm_run.mjs $WASM $tool $*"
    mkdir -p "$dir" "$native"
    for name in $inputs; do
        ln -f "$DATA/$name" "$dir/$name"
        ln -f "$DATA/$name" "$native/$name"
    done
    echo "== $key: $command"
    /usr/bin/time -v -o "$WORK/$key.time" sh -c "$command" >"$WORK/$key.out" 2>&1
    (cd "$native" && "$BIN/$tool" "$@" >"$WORK/$key.native.out" 2>&1)
    cmp -s "$WORK/$key.out" "$WORK/$key.native.out" || same=no
    for name in $(cd "$native" && find . -type f -links 1); do
        cmp -s "$native/$name" "$dir/$name" || same=no
    done
    printf '%s-same\t\t%s\t\n' "$key" $same >>"$ROWS"
    timed "$key" 5 1 "$command" "$(peakOf "$key")" "find $dir -type f -links 1 -delete"
    find "$dir" -type f -links 1 -delete
    echo "== $key-page: runTool in a running process"
    median=$(node "$HERE/wasm.mjs" "$WASM" 9 "$dir" "$tool" "$@") || median=failed
    echo "   median ${median} s"
    printf '%s-page\t%s\t%s\t\n' "$key" "runTool('$tool', [$*])" "$median" >>"$ROWS"
    rm -rf "$dir" "$native"
}
if [ -n "$WASM" ]; then
    if ! command -v node >/dev/null; then
        echo "-- skipped the WebAssembly build: no node"
        printf 'wasm\t\tmissing\t\n' >>"$ROWS"
    else
        printf 'wasm.node\t\t%s\t\n' "$(node --version)" >>"$ROWS"
        printf 'wasm.bin\t\t%s\t\n' "$WASM" >>"$ROWS"
        for tool in huecarry skinwrap facetblend meshport apexgauge; do
            if [ ! -f "$WASM/$tool.wasm" ] || [ ! -x "$BIN/$tool" ]; then
                echo "-- skipped wasm.$tool: no $WASM/$tool.wasm or $BIN/$tool"
                printf 'wasm.%s\t\tmissing\t\n' $tool >>"$ROWS"
                continue
            fi
            case $tool in
            huecarry) wasm_bench huecarry "limit.source.wrl limit.wrl" limit.source.wrl limit.wrl huecarry.wrl ;;
            skinwrap) wasm_bench skinwrap limit.wrl -f Gold limit.wrl skinwrap.wrl ;;
            facetblend) wasm_bench facetblend limit.wrl limit.wrl facetblend.wrl ;;
            meshport) wasm_bench meshport limit.wrl -o limit.wrl meshport.txt ;;
            apexgauge) wasm_bench apexgauge limit.off limit.off 0 1 2 ;;
            esac
        done
    fi
fi

printf 'load.end\t\t%s\t\n' "$(cut -d' ' -f1-3 /proc/loadavg)" >>"$ROWS"
printf 'size.limit\t\t%s\t\n' "$(stat -c %s "$DATA/limit.wrl")" >>"$ROWS"
printf 'size.stream\t\t%s\t\n' "$(stat -c %s "$DATA/stream.wrl")" >>"$ROWS"
printf 'size.off\t\t%s\t\n' "$(stat -c %s "$DATA/limit.off")" >>"$ROWS"

# The table is new on every run; a closing note already in RESULTS.md stays.
note=$(sed -n '/^## Closing note/,$p' "$RESULTS" 2>/dev/null)
{
    python3 "$HERE/table.py" "$ROWS" "$(nproc)" "$DATA" "$BIN"
    [ -n "$note" ] && printf '\n%s\n' "$note"
} >"$WORK/RESULTS.md"
cp "$WORK/RESULTS.md" "$RESULTS"
cat "$RESULTS"
