#!/bin/sh
# Installs the Debian 12 packages that polytools needs, with apt-get: as root
# directly, through sudo otherwise.
#
#   scripts/install-deps.sh            what building needs: the compiler, CMake, make
#   scripts/install-deps.sh --tests    also the clients the test suite runs
#   scripts/install-deps.sh --clang    also clang with libc++, for the clang preset
#   scripts/install-deps.sh --style    also clang-format and clang-tidy, for
#                                      scripts/check-style.sh
#   scripts/install-deps.sh --windows  also the cross compiler for the Windows
#                                      build, Wine, which runs its tests,
#                                      groff for the zip's HTML man pages and
#                                      pngquant for its materials picture
#   scripts/install-deps.sh --package  also what building the Debian package
#                                      from debian/ needs, lintian, which
#                                      checks it, and bash-completion
#   scripts/install-deps.sh --web      also Emscripten for the WebAssembly build,
#                                      node, which runs its tests (and npm
#                                      fetches three.js, fflate, playwright-core,
#                                      axe-core, prettier and eslint), chromium
#                                      for the web page's browser test,
#                                      python3, whose http.server serves it,
#                                      and groff for the page's HTML man pages
#
# The tools need nothing beyond a C++ compiler. The tests load every VRML
# file they write in a real VRML 97 parser (view3dscene's tovrmlx3d) and every
# OFF file in a real OFF reader (MeshLab, which needs an X server: xvfb,
# xauth); groff formats the man pages; bash runs the completion test, a
# second time after bash-completion's own script, as an installed package
# loads it; clang with libc++ (--clang) builds the suite a second time, as a
# portability check. debhelper builds the Debian package from debian/
# (pngquant makes its materials picture smaller), lintian checks it.
# Debian's emscripten builds the tools as WebAssembly and Debian's nodejs runs
# that build's tests (and emcc itself, whose node modules Debian keeps in
# /usr/share/nodejs: the wasm preset sets NODE_PATH there).
#
# Each option adds one group of packages below; a new group is one more line
# in packages_of and in the option loop.
set -eu

usage() {
    echo "usage: $0 [--tests] [--clang] [--style] [--windows] [--package] [--web]"
}

packages_of() {
    case $1 in
        build) echo g++ cmake make ;;
        tests) echo python3 view3dscene meshlab xvfb xauth groff bash \
                    bash-completion ;;
        clang) echo clang libc++-dev libc++abi-dev ;;
        style) echo clang-format clang-tidy ;;
        windows) echo g++-mingw-w64-x86-64-posix wine wine64 groff pngquant ;;
        package) echo build-essential dpkg-dev debhelper pngquant lintian bash-completion ;;
        # npm comes with some builds of node and as a package of its own with Debian's.
        web) echo emscripten nodejs chromium python3 groff
             command -v npm >/dev/null 2>&1 || echo npm ;;
    esac
}

groups=build
for option in "$@"; do
    case $option in
        --tests) groups="$groups tests" ;;
        --clang) groups="$groups clang" ;;
        --style) groups="$groups style" ;;
        --windows) groups="$groups windows" ;;
        --package) groups="$groups package" ;;
        --web) groups="$groups web" ;;
        -h|--help) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done

packages=
for group in $groups; do
    packages="$packages $(packages_of "$group")"
done

# Nothing to do, and no package list to fetch, when all are there already.
missing=
for package in $packages; do
    status=$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing="$missing $package"
done
if [ -z "$missing" ]; then
    echo "install-deps: installed already:$packages"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=
elif command -v sudo >/dev/null 2>&1; then
    as_root=sudo
else
    echo "install-deps: run this as root, or install sudo; missing:$missing" >&2
    exit 1
fi

echo "install-deps: installing$missing"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update
# shellcheck disable=SC2086  # one word per package
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
