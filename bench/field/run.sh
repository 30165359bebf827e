#!/usr/bin/env bash
# The field benchmark: builds the corpus (bench/field/make-corpus.py), then
# times otacheck against unzip, bsdtar, Python's zipfile and the bench's own
# floor (floor.c) on every package, side by side, with interleaved
# repetitions, all inside one throwaway device root whose device table and
# build properties accept every package. Prints the table of medians, ratios
# and peak memory, and deletes the corpus afterwards.
#
#   bench/field/run.sh [REPETITIONS]      (default 21, after 2 warm-ups)
#
# Needs root (device root) and about 2.5 GB free disk. Work folder:
# ${OTACHECK_BENCH_DIR:-build/bench-field}; KEEP_CORPUS=1 keeps the packages;
# OTACHECK_BENCH_PACKAGES="typical many-random" runs only those.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" -ne 0 ]; then
  echo "run.sh needs root: the device root uses unshare -m, mount and chroot" >&2
  exit 1
fi
repetitions=${1:-21}
warmups=2
work=$(realpath -m "${OTACHECK_BENCH_DIR:-build/bench-field}")
root=$work/root
script_entry=META-INF/com/google/android/updater-script

scripts/install-deps.sh libarchive-tools

echo "== static release otacheck for this machine, floor and runner"
cmake --preset device-host -B "$work/otacheck" >/dev/null
cmake --build "$work/otacheck" --target otacheck
# A corpus kept from an earlier run (KEEP_CORPUS=1) is reused.
rm -rf --one-file-system "$root/sdcard/out-"* "$root/sdcard/bench-output"
mkdir -p "$root/proc" "$root/system" "$root/sdcard/corpus"
cp "$work/otacheck/src/check/otacheck" "$root/otacheck"
# The floor is built like otacheck: static, so both start the same way.
cc -O2 -static -Wall -Wextra -o "$root/floor" bench/field/floor.c -lz
cc -O2 -static -Wall -Wextra -DFLOOR_LOCAL_HEADERS -o "$root/floor-lh" bench/field/floor.c -lz
cc -O2 -static -Wall -Wextra -o "$root/runner" bench/field/runner.c
cp examples/device/dumchar_info "$root/proc/dumchar_info"
cp examples/device/build.prop "$root/system/build.prop"

cleanup() {
  if [ "${KEEP_CORPUS:-0}" != 1 ]; then
    rm -rf --one-file-system "$root/sdcard"
  fi
}
trap cleanup EXIT

available=$(df --output=avail -B1 "$work" | tail -1)
if [ "$available" -lt 2500000000 ]; then
  echo "not enough disk under $work: $available bytes free, 2.5 GB needed" >&2
  df -h "$work" >&2
  exit 1
fi
df -h "$work"

echo "== corpus"
read -ra packages <<<"${OTACHECK_BENCH_PACKAGES:-typical large many-ascending many-descending many-random big-script}"
for package in "${packages[@]}"; do
  if [ ! -f "$root/sdcard/corpus/$package.zip" ]; then
    /usr/bin/python3 bench/field/make-corpus.py examples "$root/sdcard/corpus" "$package"
  fi
done

: >"$work/sizes"
plan=$root/plan.tsv
printf '%s\t%s\t%s\t%s\n' - start 64 /floor >"$plan"
cat >"$root/extract.py" <<PYTHON
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
for name in ("scatter.txt", "type.txt", "$script_entry"):
    archive.extract(name, sys.argv[2])
PYTHON
for package in "${packages[@]}"; do
  file=$root/sdcard/corpus/$package.zip
  entries=$(zipinfo -1 "$file" | wc -l)
  echo "$package $(stat -c %s "$file") $entries" >>"$work/sizes"
  inside=/sdcard/corpus/$package.zip
  for tool in floor floor-lh unzip bsdtar python; do
    mkdir -p "$root/sdcard/out-$tool"
  done
  {
    printf '%s\t%s\t0\t%s\t%s\n' "$package" otacheck /otacheck "$inside"
    printf '%s\t%s\t0\t%s\t%s\t%s\n' "$package" floor /floor "$inside" /sdcard/out-floor
    printf '%s\t%s\t0\t%s\t%s\t%s\n' "$package" floor-lh /floor-lh "$inside" /sdcard/out-floor-lh
    printf '%s\tunzip\t0\t/usr/bin/unzip\t-o\t-qq\t%s\tscatter.txt\ttype.txt\t%s\t-d\t/sdcard/out-unzip\n' \
      "$package" "$inside" "$script_entry"
    printf '%s\tbsdtar\t0\t/usr/bin/bsdtar\t-x\t-f\t%s\t-C\t/sdcard/out-bsdtar\tscatter.txt\ttype.txt\t%s\n' \
      "$package" "$inside" "$script_entry"
    printf '%s\tpython\t0\t/usr/bin/python3\t/extract.py\t%s\t/sdcard/out-python\n' \
      "$package" "$inside"
  } >>"$plan"
done

echo "== $repetitions interleaved repetitions (after $warmups warm-ups)"
scripts/device-root.sh "$root" /runner "$repetitions" "$warmups" /plan.tsv >"$work/results.tsv"

# Every tool must have produced the same three files.
for tool in unzip bsdtar python; do
  for name in scatter.txt type.txt "$script_entry"; do
    cmp -s "$root/sdcard/out-$tool/$name" "examples/package-match/$name" ||
      cmp -s "$root/sdcard/out-$tool/$name" <(unzip -p "$root/sdcard/corpus/big-script.zip" "$name") ||
      { echo "$tool extracted a different $name" >&2; exit 1; }
  done
done

echo "== results"
/usr/bin/python3 bench/field/summarize.py "$work/results.tsv" "$work/sizes"
