#!/bin/sh
# Assembles the web page as a static site and packs it as an archive:
#
#   scripts/build-site.sh [WASM_BIN [OUT]]
#
# WASM_BIN is the wasm build's bin folder with TOOL.js and TOOL.wasm for the
# five tools (default build/wasm/bin, from `cmake --workflow --preset wasm`);
# OUT gets the site folder polytools-VERSION-web and the archive
# polytools-VERSION-web.tar.gz of it (default build/site). The site holds the
# page (web/), the tools, the bundled examples, the tools' command-line
# tables as a module for the forms and skinwrap's material table as JSON
# (both dumped by tables/dump-tables.cpp, compiled with the host's C++
# compiler), the man pages as HTML (by groff), and from node_modules the few
# files of three.js the previews use and fflate, which packs "Download all" (npm ci
# installs them, at the versions package-lock.json pins, when missing).
set -eu
cd "$(dirname "$0")/.."
wasm=${1:-build/wasm/bin}
out=${2:-build/site}

version=$(sed -n 's/^project(polytools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=polytools-$version-web
site=$out/$name
tools=$(grep '^[a-z]' tools.txt)

for tool in $tools; do
    for file in "$wasm/$tool.js" "$wasm/$tool.wasm" "$wasm/polytools.js"; do
        if [ ! -f "$file" ]; then
            echo "build-site: no $file; build the tools first: cmake --workflow --preset wasm" >&2
            exit 1
        fi
    done
done
if [ ! -f node_modules/three/package.json ] || [ ! -f node_modules/fflate/package.json ]; then
    npm ci --no-audit --no-fund
fi

rm -rf "$site" "$out/$name.tar.gz"
mkdir -p "$site/tools" "$site/examples"
cp web/*.html web/*.js web/*.css "$site/"
# runTool as the build made it, with the names of the tools.
cp "$wasm/polytools.js" "$site/"
for tool in $tools; do
    cp "$wasm/$tool.js" "$wasm/$tool.wasm" "$site/tools/"
done

cp examples/*.wrl "$site/examples/"
(cd examples && ls -- *.wrl) | sed 's/.*/"&"/' | paste -sd, - | sed 's/.*/[&]/' > "$site/examples/index.json"

three=node_modules/three
for file in LICENSE build/three.module.js build/three.core.js \
            examples/jsm/loaders/VRMLLoader.js examples/jsm/controls/OrbitControls.js \
            examples/jsm/libs/chevrotain.module.min.js; do
    mkdir -p "$site/vendor/three/$(dirname "$file")"
    cp "$three/$file" "$site/vendor/three/$file"
done
# The previews' worker loads the VRML loader too, and a worker has no import
# map: its name for three.js becomes the file's own place.
for file in examples/jsm/loaders/VRMLLoader.js examples/jsm/controls/OrbitControls.js; do
    sed -i "s|from 'three'|from '../../../build/three.module.js'|" "$site/vendor/three/$file"
done
mkdir -p "$site/vendor/fflate/esm"
cp node_modules/fflate/LICENSE "$site/vendor/fflate/"
cp node_modules/fflate/esm/browser.js "$site/vendor/fflate/esm/"

# The manual of each tool, which the page links above the tool's form.
mkdir -p "$site/man"
for tool in $tools; do
    groff -man -Thtml "docs/$tool.1" > "$site/man/$tool.html"
done

mkdir -p "$out/tables"
"${CXX:-c++}" -std=c++20 -Wall -Wextra -Wpedantic -O1 -I. -Icommon -o "$out/dump-tables" tables/dump-tables.cpp skinwrap/materials.cpp
"$out/dump-tables" "$out/tables"
cp "$out/tables/tool-tables.js" "$out/tables/materials.json" "$site/"

# What the page keeps for use offline: every file of the site.
(cd "$site" && find . -type f ! -name site-files.json | sed 's|^\./||' | LC_ALL=C sort |
    sed 's/.*/"&"/' | paste -sd, - | sed 's/.*/[&]/') > "$site/site-files.json"

tar -czf "$out/$name.tar.gz" -C "$out" "$name"
echo "build-site: $site and $out/$name.tar.gz"
