#!/bin/sh
# Installs what the build and the tests need on Debian 12 (run as root).
# The tools themselves need only a C++ compiler; the tests also load every
# VRML file they write in a real VRML 97 parser (view3dscene's tovrmlx3d) and
# every OFF file in a real OFF reader (MeshLab, which needs an X server).
# groff formats the man pages for their tests; dpkg-dev (dpkg-shlibdeps) and
# file let CPack build the Debian package.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    g++ cmake make python3 \
    view3dscene meshlab xvfb xauth \
    groff dpkg-dev file \
    >/dev/null
