#!/usr/bin/env bash
# Checks the Debian package that `make package` wrote into the build folder:
# lintian finds no error or warning in it, it installs with apt-get, the
# installed /usr/bin/fendral has no RUNPATH and no debug info, tells its
# version without a display, and passes the smoke test (grey field, double-click
# ends it with exit code 0). The package stays installed only if an earlier
# fendral package was installed before.
#
#   scripts/package-test.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"

shopt -s nullglob
debs=("$build"/fendral_*.deb)
shopt -u nullglob
if [[ ${#debs[@]} -ne 1 ]]; then
    echo "package-test: want exactly one fendral_*.deb in $build, found ${#debs[@]}" >&2
    exit 1
fi
deb="$(realpath "${debs[0]}")"
echo "package-test: $deb"
dpkg-deb --field "$deb" Package Version Architecture Depends

echo "package-test: lintian"
status=0
report="$(lintian --fail-on error,warning "$deb" 2>&1)" || status=$?
grep -v 'running with root privileges' <<<"$report" || true
if ((status != 0)); then
    echo "package-test: lintian reports errors or warnings (exit code $status)" >&2
    exit 1
fi

sudo=()
[[ "$(id -u)" -ne 0 ]] && sudo=(sudo)
was_installed=0
[[ "$(dpkg-query -W -f='${db:Status-Status}' fendral 2>/dev/null)" == installed ]] && was_installed=1
remove() {
    if ((was_installed == 0)); then
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=300 fendral >/dev/null
    fi
}
trap remove EXIT

echo "package-test: apt-get install"
# Another apt-get on the machine holds its lock for a while: wait for it.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq -o DPkg::Lock::Timeout=300 --reinstall --no-install-recommends "$deb" >/dev/null
version="$(dpkg-query -W -f='${Version}' fendral)"
[[ "$version" == "$(dpkg-deb --field "$deb" Version)" ]] ||
    { echo "package-test: installed version $version is not the package's" >&2; exit 1; }
for f in /usr/bin/fendral /usr/share/applications/fendral.desktop \
         /usr/share/icons/hicolor/32x32/apps/fendral.png \
         /usr/share/metainfo/io.github.fendral.Fendral.metainfo.xml; do
    dpkg -S "$f" >/dev/null || { echo "package-test: $f is not from the package" >&2; exit 1; }
done

echo "package-test: /usr/bin/fendral has no RUNPATH and no debug info"
elf="$(readelf --dynamic --section-headers /usr/bin/fendral)"
if grep -E '\((RUNPATH|RPATH)\)' <<<"$elf"; then
    echo "package-test: /usr/bin/fendral has a library search path" >&2
    exit 1
fi
if grep -F '.debug_info' <<<"$elf"; then
    echo "package-test: /usr/bin/fendral carries debug info" >&2
    exit 1
fi
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/fendral --version | grep -qx "fendral ${version%-*}" ||
    { echo "package-test: /usr/bin/fendral --version does not say ${version%-*}" >&2; exit 1; }

# The smoke test reads the screen back with the tests' screen_probe. A build
# folder configured without its tests has none: then it is built on its own.
probe="$build/testing/screen_probe"
if [[ ! -x "$probe" ]]; then
    echo "package-test: building screen_probe in $build/screen-probe"
    cmake -S testing -B "$build/screen-probe" -G Ninja >/dev/null
    cmake --build "$build/screen-probe" --target screen_probe >/dev/null
    probe="$build/screen-probe/screen_probe"
fi

echo "package-test: smoke test of /usr/bin/fendral"
PYTHONPATH=testing scripts/smoke-test.py --program /usr/bin/fendral --probe "$probe"
echo "package-test: passed"
