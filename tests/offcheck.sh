#!/usr/bin/env bash
# Loads an OFF file in MeshLab, a real OFF reader, and prints what it saw:
# "vertices V faces F" (MeshLab splits polygons into triangles), then the
# colour of each triangle, one "r g b" line each.
set -eu
file=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# MeshLab needs an X display; one server at a time, so parallel tests never
# race for a display number.
if ! flock /tmp/polytools-meshlab.lock xvfb-run -a meshlabserver -i "$file" -o "$work/seen.off" -m fc >"$work/log" 2>&1; then
    cat "$work/log"
    exit 1
fi
grep -o 'loaded has [0-9]* vn [0-9]* fn' "$work/log" | head -n 1 | awk '{print "vertices " $3 " faces " $5}'
# The saved copy: counts on line 2, then vertices, then "3 a b c r g b" faces.
awk 'NR == 2 { v = $1 } NR > 2 + v && NF >= 7 { print $5, $6, $7 }' "$work/seen.off"
