#!/bin/sh
# Installs the Debian packages a step needs, each named with a file it
# installs, when that file is missing:
#
#     scripts/debian-packages.sh libstb-dev=/usr/include/stb/stb_image.h ...
#
# As root it installs them; otherwise it stops and names them. Other installs
# may be running on the machine (another build, the system's own updates),
# so apt waits for the locks they hold instead of failing: dpkg's lock
# through DPkg::Lock::Timeout, and the package lists' and the download
# cache's, which that setting does not cover, by trying again until the same
# time has passed.
set -eu

lock_timeout="${APT_LOCK_TIMEOUT:-600}"

missing=""
for pair in "$@"; do
    package="${pair%%=*}"
    file="${pair#*=}"
    if [ "$package" = "$pair" ] || [ -z "$file" ]; then
        echo "error: $0: '$pair' is not package=file" >&2
        exit 2
    fi
    [ -e "$file" ] || missing="$missing $package"
done
missing="${missing# }"
[ -n "$missing" ] || exit 0

if [ "$(id -u)" != 0 ]; then
    echo "error: the build needs the Debian packages $missing; run: sudo apt-get install $missing" >&2
    exit 1
fi

# apt-get with the arguments given, quiet unless it fails.
apt_get() {
    deadline=$(($(date +%s) + lock_timeout))
    while :; do
        if output="$(DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_timeout" -qq "$@" 2>&1)"; then
            return 0
        fi
        case "$output" in
            *"Could not get lock"* | *"Unable to lock"*)
                if [ "$(date +%s)" -lt "$deadline" ]; then
                    sleep 5
                    continue
                fi
                ;;
        esac
        printf '%s\n' "$output" >&2
        return 1
    done
}

echo "installing Debian packages: $missing"
# shellcheck disable=SC2086 # one word per package
apt_get update && apt_get install -y $missing
