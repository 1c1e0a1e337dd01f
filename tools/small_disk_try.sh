#!/usr/bin/env bash
# A try of a nearly full small disk, as root: makes an ext4 of 1 KiB blocks in
# an image under /tmp, mounts it, and runs the core suite's
# DiskFullOnASmallFileSystem case on it once per try, with 32, 40 or 48 KiB
# left free after the start (saves until the disk is full, a photo, room
# again). A signal (SIGBUS) or a lost or half-written save fails the try. The
# image is unmounted and removed at the end.
#
#   tools/small_disk_try.sh [build folder, default build-tests] [tries, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-tests}
tries=${2:-8}
tests="$build/tests/ravelto_tests_core"
[ -x "$tests" ] || { echo "no $tests: build the core tests first" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "mounting the image needs root" >&2; exit 2; }

work=$(mktemp -d /tmp/ravelto-small-disk.XXXXXX)
cleanup() {
  if mountpoint -q "$work/mnt"; then umount "$work/mnt"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/mnt"
dd if=/dev/zero of="$work/image" bs=1M count=8 status=none

passed=0
for i in $(seq 1 "$tries"); do
  free=$((32 + (i - 1) % 3 * 8))
  mkfs.ext4 -q -F -b 1024 -m 0 "$work/image"
  mount -o loop "$work/image" "$work/mnt"
  status=0
  RAVELTO_SMALL_DISK="$work/mnt" RAVELTO_SMALL_DISK_FREE_KB=$free "$tests" \
    --gtest_filter='DiskFullOnASmallFileSystem.*' --gtest_brief=1 || status=$?
  if [ "$status" = 0 ]; then
    passed=$((passed + 1))
  else
    echo "try $i ($free KiB free): exit status $status"
  fi
  umount "$work/mnt"
done
echo "$passed of $tries tries: the disk-full sentence, nothing lost, no signal"
[ "$passed" = "$tries" ]
