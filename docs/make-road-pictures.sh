#!/usr/bin/env bash
# Regenerates docs/road-before.png and docs/road-after.png, the README's
# pictures of the bundled cube with a wire frame before and after skinwrap:
# huecarry gives it the colours of cube.wrl, skinwrap then its materials,
# and view3dscene renders both files from the same oblique viewpoint.
#
#   docs/make-road-pictures.sh [TOOLS-FOLDER]
#
# TOOLS-FOLDER holds the built tools (default: build/default/bin; without
# it, the tools on PATH). Needs view3dscene, xvfb-run and xauth.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
tools=${1:-$repo/build/default/bin}
if [ -d "$tools" ]; then
    PATH=$(cd "$tools" && pwd):$PATH
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$repo"/examples/*.wrl "$work"
cd "$work"

huecarry cube.wrl tessary-frame.wrl
skinwrap -f Gold -c Chrome -v Ruby tessary-frame.color.wrl

# The model itself has no viewpoint; this scene adds one and loads it.
render() {
    cat >view.wrl <<EOF
#VRML V2.0 utf8
Background { skyColor [ 0.82 0.83 0.85 ] }
NavigationInfo { headlight TRUE type [ "EXAMINE" "ANY" ] }
Viewpoint { position 4.6 3.6 6.4 orientation -0.62 0.76 0.18 0.72 fieldOfView 0.6 }
DirectionalLight { direction -0.4 -0.7 -0.6 intensity 0.5 }
Inline { url "$1" }
EOF
    xvfb-run -a -s "-screen 0 800x700x24" \
        view3dscene view.wrl --hide-extras --hide-menu --geometry 480x400 \
        --anti-alias 2 --screenshot 0 "$2" >view3dscene.log 2>&1 || {
        cat view3dscene.log >&2
        exit 1
    }
}
render tessary-frame.color.wrl "$repo/docs/road-before.png"
render tessary-frame.color.texture.wrl "$repo/docs/road-after.png"
echo "wrote $repo/docs/road-before.png and $repo/docs/road-after.png"
