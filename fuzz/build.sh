#!/usr/bin/env bash
# Builds the tools for fuzzing, instrumented by AFL++ and checked by
# AddressSanitizer and UndefinedBehaviorSanitizer, out of tree:
#
#   fuzz/build.sh [BUILD_DIR] [TOOL...]
#
# BUILD_DIR defaults to /work/build-afl (or $FUZZ_BUILD); the tools default to
# all five. BUILD_DIR/bin/TOOL is the tool itself; BUILD_DIR/argv/TOOL-argv is
# the same tool behind the command-line driver (argv-driver.cpp).
set -euo pipefail
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$fuzz_dir")
build=${1:-${FUZZ_BUILD:-$(dirname "$repo")/build-afl}}
shift || true
tools=("$@")
[ ${#tools[@]} -gt 0 ] || mapfile -t tools < <(grep '^[a-z]' "$repo/tools.txt")

compiler=afl-clang-fast
command -v "$compiler" >/dev/null || compiler=afl-gcc-fast
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
export AFL_QUIET=1

list=$(IFS=';'; echo "${tools[*]}")
CC=$compiler CXX=$compiler++ cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DPOLYTOOLS_TOOLS="$list" \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="${sanitize%% -fno-omit*}" >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

mkdir -p "$build/argv"
# skinwrap's usage names the materials page as the source tree has it.
flags=(-std=c++20 -O2 -g $sanitize -I"$repo/common" -DMATERIALS_PAGE='"docs/materials.md"')
for tool in "${tools[@]}"; do
    objects="$build/argv/$tool.objects"
    rm -rf "$objects" && mkdir -p "$objects"
    for source in "$repo/$tool"/*.cpp; do
        define=()
        [ "$(basename "$source")" = main.cpp ] && define=(-Dmain=polytools_tool_main)
        "$compiler++" "${flags[@]}" -I"$repo/$tool" "${define[@]}" -c "$source" \
            -o "$objects/$(basename "$source" .cpp).o"
    done
    "$compiler++" "${flags[@]}" -DPOLYTOOLS_TOOL_NAME="\"$tool\"" -c "$fuzz_dir/argv-driver.cpp" \
        -o "$objects/argv-driver.o"
    "$compiler++" "${flags[@]}" "$objects"/*.o "$build/common/libcommon.a" -o "$build/argv/$tool-argv"
    echo "built $build/bin/$tool and $build/argv/$tool-argv"
done
