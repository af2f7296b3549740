#!/usr/bin/env bash
# The browser test on the site as a user gets it: the archive unpacked in an
# empty folder, served on loopback by python3 -m http.server, and the tests
# of tests/web/ run against it under node's test runner, in chromium, with
# the native build beside them for the expected outputs (the tests import
# the page's modules from the unpacked site, whose forms come from the
# tables the site build dumped):
#
#   tests/web/run.sh SITE-ARCHIVE NATIVE-BIN
#
# Fails when a test fails or is skipped.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -ne 2 ]; then
    echo "usage: $0 SITE-ARCHIVE NATIVE-BIN" >&2
    exit 2
fi
archive=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
native=$(cd "$2" && pwd)
if [ ! -f "$repo/node_modules/playwright-core/package.json" ] || [ ! -f "$repo/node_modules/axe-core/package.json" ]; then
    (cd "$repo" && npm ci --no-audit --no-fund)
fi

work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/site"
tar -xzf "$archive" -C "$work/site"
site=$(find "$work/site" -mindepth 1 -maxdepth 1 -type d)

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$work/server.log" 2>&1 &
server=$!
url=http://127.0.0.1:$port/
for _ in $(seq 100); do
    if python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1])" "$url" 2>/dev/null; then
        break
    fi
    sleep 0.1
done

# One test file at a time: the page's limits on its main thread's tasks are
# about the page, not about a second browser busy beside it.
POLYTOOLS_SITE_URL=$url POLYTOOLS_SITE_DIR=$site POLYTOOLS_NATIVE_BIN=$native node --test --test-concurrency=1 "$repo/tests/web/" 2>&1 | tee "$work/test.log"
if grep -Eq '^# (skipped|todo|cancelled) [1-9]' "$work/test.log"; then
    echo "tests/web: a test was skipped, cancelled or left to do" >&2
    exit 1
fi
