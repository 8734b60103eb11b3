#!/usr/bin/env bash
# Installs what is missing, builds the viewer (Release) and makes its Debian
# package with CPack: build-package/zelklogviewer_VERSION_ARCH.deb.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# dpkg-shlibdeps (dpkg-dev) finds the package's dependencies; CPack uses
# file to pick out the executables.
PACKAGES+=(dpkg-dev file)
install_packages
BUILD="${BUILD_DIR:-$ROOT/build-package}"
configure_and_build "$BUILD" Release -DBUILD_TESTING=OFF ${ZELK_CMAKE_ARGS:-}
desktop-file-validate "$ROOT/desktop/zelklogviewer.desktop"
rm -f "$BUILD"/zelklogviewer_*.deb
(cd "$BUILD" && cpack -G DEB)
DEB="$(ls "$BUILD"/zelklogviewer_*.deb)"
dpkg-deb --info "$DEB"
dpkg-deb --contents "$DEB"
echo "Package: $DEB"
