#!/usr/bin/env bash
# Runs a program inside a throwaway device root, as if that folder were the
# phone's "/".
#
#   scripts/device-root.sh ROOT PROGRAM [ARG...]
#
# The caller fills ROOT as a device is laid out (proc/dumchar_info,
# system/build.prop, sdcard/, ...) and puts PROGRAM in it; PROGRAM is a path
# inside ROOT. This script adds what a dynamically linked program needs to
# start: the host's /usr, bind-mounted read-only, and the host's top-level
# bin, sbin and lib folders (links into usr/ on a merged-/usr system, read-only
# binds otherwise). /proc inside the root holds the caller's files plus the
# program's own process folder, reachable as /proc/self, which sanitizer
# runtimes read; the rest of the host's /proc stays out of sight.
#
# Every mount is made in a private mount namespace (unshare -m) and vanishes
# when the program ends, so nothing needs unmounting and the host never sees
# them. The program's standard output and exit status are passed through.
# ROOT keeps only what the caller put there, plus usr/, proc/ and the
# top-level links or folders named above. Needs root.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 ROOT PROGRAM [ARG...]" >&2
  exit 64
fi
root=$(realpath "$1")
shift

mkdir -p "$root/usr" "$root/proc"
binds=(usr)
for top in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$top" ]; then
    [ -L "$root/$top" ] || ln -s "$(readlink "/$top")" "$root/$top"
  elif [ -d "/$top" ]; then
    mkdir -p "$root/$top"
    binds+=("$top")
  fi
done

# The namespace's tmpfs for /proc is assembled here before it is moved into
# the root; the folder itself stays empty on the host.
stage=$(mktemp -d)
trap 'rmdir "$stage"' EXIT

# Inside the namespace the shell's process id is the program's: exec keeps it.
# The inner script is quoted whole; its arguments arrive as $1, $2, ...
status=0
# shellcheck disable=SC2016
unshare -m /bin/sh -c '
  set -e
  root=$1 stage=$2 binds=$3
  shift 3
  for dir in $binds; do
    mount --bind -o ro "/$dir" "$root/$dir"
  done
  mount -t tmpfs -o size=1m,mode=0755 device-proc "$stage"
  cp -a "$root/proc/." "$stage/"
  mount --move "$stage" "$root/proc"
  mkdir "$root/proc/$$"
  ln -s "$$" "$root/proc/self"
  mount --bind "/proc/$$" "$root/proc/$$"
  exec chroot "$root" "$@"
' device-root "$root" "$stage" "${binds[*]}" "$@" || status=$?
exit "$status"
