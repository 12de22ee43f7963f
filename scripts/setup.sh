#!/usr/bin/env bash
# Installs the Debian packages of the named lists (scripts/packages/NAME.txt),
# those that are missing, through apt-get. Quick and quiet when everything is
# already there.
#
#   scripts/setup.sh LIST...      e.g. scripts/setup.sh run test
#
# run: building and running; test: the tests; package: the Debian package;
# fuzz, bench, asan, format: what `make fuzz`, `make bench`, `make test-asan`,
# `make format-check` add.
set -euo pipefail
lists="$(dirname "$0")/packages"

if [[ $# -eq 0 ]]; then
    echo "usage: $0 LIST...   (lists: $(cd "$lists" && ls -- *.txt | sed 's/\.txt$//' | tr '\n' ' '))" >&2
    exit 2
fi
packages=()
for list in "$@"; do
    file="$lists/$list.txt"
    if [[ ! -f "$file" ]]; then
        echo "setup: no package list '$list' ($file)" >&2
        exit 2
    fi
    # One package a line; '#' starts a comment.
    while read -r package _; do
        [[ -n "$package" ]] && packages+=("$package")
    done < <(sed 's/#.*//' "$file")
done
[[ ${#packages[@]} -eq 0 ]] && exit 0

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
