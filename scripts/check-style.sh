#!/bin/sh
# Checks the tree against its committed style settings, as CI does:
#
#   scripts/check-style.sh [BUILD_DIR]
#
# clang-format (.clang-format) on every C++ file: no change; clang-tidy
# (.clang-tidy) on every C++ file that BUILD_DIR's compile commands name
# (default build/default, from `cmake --preset default`): no warning;
# prettier (.prettierrc.json) on every JavaScript file: no change; eslint
# (eslint.config.js) on the same files: no warning. The two JavaScript tools
# are the ones package-lock.json pins, in node_modules: run `npm ci` first.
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

if [ ! -x node_modules/.bin/prettier ] || [ ! -x node_modules/.bin/eslint ]; then
    echo "check-style: no prettier or eslint in node_modules; install them first: npm ci" >&2
    exit 1
fi
scripts=$(git ls-files '*.js' '*.mjs')
# shellcheck disable=SC2086 # one word per file: the names have no spaces
if ! npx --no-install prettier --check --log-level warn $scripts; then
    echo "check-style: JavaScript not formatted as .prettierrc.json says (npx prettier --write FILE)"
    status=1
fi
# shellcheck disable=SC2086
if ! npx --no-install eslint --max-warnings 0 $scripts; then
    status=1
fi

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
