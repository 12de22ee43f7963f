#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, once. Quick and
# quiet when everything is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    googletest libgtest-dev
    clang libclang-rt-14-dev llvm
    qt6-base-dev qt6-base-dev-tools libgl-dev
    fonts-ipafont-gothic
    xvfb xauth xdotool openbox x11-utils x11-xserver-utils imagemagick xclip
    python3 desktop-file-utils appstream lintian
    libx11-dev libfontconfig-dev
    qt6-wayland weston
    libxss-dev libxres-dev dbus-daemon
    libxtst-dev libxdamage-dev libxcb1-dev libxext-dev
)
if [[ -n "${FENDRAL_EXTRA_PACKAGES:-}" ]]; then
    read -r -a extra <<<"${FENDRAL_EXTRA_PACKAGES}"
    packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" != installed ]]; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
sudo=()
if [[ "$(id -u)" -ne 0 ]]; then
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
