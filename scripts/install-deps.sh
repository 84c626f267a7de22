#!/usr/bin/env bash
# Installs the Debian packages Tralvo needs; does nothing when all are present. The window test
# runs the app under Xvfb and sends it X mouse and key events through XTest (libxtst-dev).
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config python3
  libsdl2-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libglm-dev libbullet-dev
  libcurl4-openssl-dev libboost-json1.81-dev libturbojpeg0-dev libspng-dev
  libfreetype-dev fonts-dejavu-core libfast-float-dev
  libcpp-httplib-dev libsqlite3-dev libsodium-dev libssl-dev openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  libtinyobjloader-dev libstb-dev nlohmann-json3-dev libmeshoptimizer-dev
  xvfb libxtst-dev
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
