#!/bin/sh
# Checks the tree against its committed style settings, as CI does:
#
#   scripts/check-style.sh [BUILD_DIR]
#
# clang-format (.clang-format) on every C++ file: no change; clang-tidy
# (.clang-tidy) on every C++ file that BUILD_DIR's compile commands name
# (default build/default, from `cmake --preset default`): no warning.
# Each failure is printed; the exit status is 1 if any.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build/default}
status=0

files=$(git ls-files '*.cpp' '*.h')
for file in $files; do
    if ! clang-format --dry-run -Werror "$file" 2>/dev/null; then
        echo "check-style: $file is not formatted as .clang-format says (clang-format -i $file)"
        status=1
    fi
done

if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-style: no $build/compile_commands.json; configure first: cmake --preset default" >&2
    exit 1
fi
# The sources of this build only: the Windows and browser halves are
# compiled elsewhere, with other headers.
compiled=$(python3 -c 'import json, sys; print("\n".join(sorted({e["file"] for e in json.load(open(sys.argv[1]))})))' \
    "$build/compile_commands.json")
if ! echo "$compiled" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$build/clang-tidy.log" 2>&1; then
    grep -E 'warning:|error:' "$build/clang-tidy.log" || cat "$build/clang-tidy.log"
    status=1
fi
exit $status
