#!/usr/bin/env bash
# Runs the test command on a fresh Debian made with debootstrap, as a new machine of that
# release would run it from the README alone.
#   scripts/fresh-debian-test.sh [RELEASE] [ROOT]
# RELEASE is a Debian code name (default trixie, Debian 13); ROOT the folder the system is made
# in (default /var/tmp/polarcurve-RELEASE), emptied first. Needs root (debootstrap, chroot and
# mounts) and Debian's mirror. The repository's files as they stand, committed or not, are
# copied to /src inside; extra arguments in TEST_ENV (e.g. "SKIP_SANITIZE=1") reach the test
# command. The system stays in ROOT afterwards for a look inside; the next run starts afresh.
set -euo pipefail
cd "$(dirname "$0")/.."

release=${1:-trixie}
root=${2:-/var/tmp/polarcurve-$release}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [ "$(id -u)" -ne 0 ]; then
    echo "fresh-debian-test.sh: needs root (debootstrap, chroot, mount)" >&2
    exit 2
fi
if ! command -v debootstrap >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
fi

# Whatever a run leaves mounted is unmounted on every way out, so that removing the folder
# next time cannot reach through into the host's /proc or /dev.
unmount_all() {
    for mount in "$root/dev/pts" "$root/proc"; do
        if mountpoint -q "$mount" 2>/dev/null; then umount -l "$mount" || true; fi
    done
}
trap unmount_all EXIT

unmount_all
rm -rf --one-file-system "$root"
mkdir -p "$root"
echo "== debootstrap $release into $root"
debootstrap --variant=minbase "$release" "$root" "$mirror" >"$root.debootstrap.log" 2>&1 || {
    tail -n 20 "$root.debootstrap.log" >&2
    exit 1
}
mount -t proc proc "$root/proc"
mkdir -p "$root/dev/pts"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
cp /etc/resolv.conf "$root/etc/resolv.conf"

echo "== copying the repository to $root/src"
mkdir -p "$root/src"
git ls-files -z --cached --others --exclude-standard |
    tar --null -T - -cf - | tar -xf - -C "$root/src"

echo "== scripts/test.sh inside $(cat "$root/etc/debian_version")"
start=$(date +%s)
status=0
# The packages come first, over the network; the tests then run in a network namespace of
# their own, because an X server's abstract socket (@/tmp/.X11-unix/Xn) belongs to the network
# namespace, not to the chroot: the end-to-end tests' displays would meet the host's.
# shellcheck disable=SC2086 # TEST_ENV is a list of assignments
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb ${TEST_ENV:-} \
    bash -c 'cd /src && scripts/install-deps.sh && unshare --net scripts/test.sh' || status=$?
echo "== $release: scripts/test.sh exited with $status after $(($(date +%s) - start)) s"
exit "$status"
