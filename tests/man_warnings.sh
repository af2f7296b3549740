#!/bin/sh
# Formats a man page the way man(1) does and fails on any groff warning;
# further arguments go to groff (-rwindows=1 for the Windows reading).
# Skipped (exit 77) where groff is not installed.
set -u
page=$1
shift
if ! command -v groff >/dev/null 2>&1; then
    echo "groff is not installed"
    exit 77
fi
if ! warnings=$(groff -man -Tutf8 -ww -z "$@" "$page" 2>&1); then
    printf '%s\n' "$warnings"
    echo "groff failed on $page"
    exit 1
fi
if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    exit 1
fi
echo "$page: no groff warnings"
