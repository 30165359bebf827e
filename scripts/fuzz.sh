#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) and runs them.
#
#   scripts/fuzz.sh --ci                 every target for a bounded number of runs
#   scripts/fuzz.sh --time SECONDS [TARGET...]
#                                        each named target (default: all) for
#                                        SECONDS, one after the other
#
# Each target starts from its seeds (written by fuzz_seed_corpus) and the
# committed inputs of past findings, and keeps what it learns in
# $FUZZ_BUILD/corpus/TARGET. A crashing input is written to
# $FUZZ_BUILD/artifacts/TARGET/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${FUZZ_BUILD:-build/fuzz}
runs=
seconds=
case "${1:-}" in
--ci)
  runs=${FUZZ_RUNS:-20000}
  shift
  ;;
--time)
  seconds=${2:?--time needs a number of seconds}
  shift 2
  ;;
*)
  sed -n '2,13p' "$0" >&2
  exit 2
  ;;
esac
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(archive device_table scatter identity layout)

scripts/install-deps.sh clang-14 libclang-rt-14-dev

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DOTACHECK_WERROR=ON -DOTACHECK_SANITIZE=ON -DOTACHECK_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target fuzz_seed_corpus "${targets[@]/#/fuzz_}"

seeds=$build/fuzz/seeds
"$build"/fuzz/fuzz_seed_corpus "$seeds"

# Every input goes through a file; memory-backed files keep the runs fast.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  artifacts=$build/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  inputs=("$seeds/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  options=(-dict="fuzz/$target.dict" -artifact_prefix="$artifacts/"
    -print_final_stats=1 -close_fd_mask=1)
  # Archives need room for the seeds with entries past one 32 KiB chunk.
  [ "$target" = archive ] && options+=(-max_len=40000)
  if [ -n "$runs" ]; then
    options+=(-runs="$runs")
  else
    options+=(-max_total_time="$seconds")
  fi
  echo "== fuzz $target"
  "$build/fuzz/fuzz_$target" "${options[@]}" "$corpus" "${inputs[@]}"
done
