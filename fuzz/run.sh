#!/usr/bin/env bash
# Runs a fuzz target of build-sanitize/ on its seed corpus.
#   fuzz/run.sh amounts              # until stopped, new inputs kept in build-sanitize/fuzz-corpus/amounts
#   fuzz/run.sh amounts -runs=100000 # any further libFuzzer options
#   fuzz/run.sh --all                # every target for its short fixed number of runs (CI)
# A crash leaves its input in build-sanitize/fuzz-crashes/; run the target on that file to see it again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${RAVELTO_FUZZ_BUILD:-$root/build-sanitize}"
source "$root/tools/sanitizer_env.sh"

# target, its runs in CI (each database open writes a file, and a picture takes
# milliseconds to search, so fewer of those) and its longest input: texts longer
# than that find nothing new, a whole database file or image file needs room
targets=(amounts:20000:1024 jalali:20000:1024 records:20000:8192 json_writer:20000:8192 id_shape:20000:512
  bill_barcode:20000:1024 sync_inputs:20000:2048 database:3000:65536 interchange:3000:65536 workspace_copy:20000:4096
  cloud_reply:20000:4096 cloud_wire:20000:4096 sync_request:20000:8192 barcode_picture:2000:20000)

max_len_of() {
  local t
  for t in "${targets[@]}"; do
    [ "${t%%:*}" = "$1" ] && { echo "${t##*:}"; return; }
  done
  echo 65536
}

run_one() {
  local name="$1"; shift
  local found="$build/fuzz-corpus/$name" crashes="$build/fuzz-crashes/"
  mkdir -p "$found" "$crashes"
  local dict=()
  [ -f "$root/fuzz/$name.dict" ] && dict=(-dict="$root/fuzz/$name.dict")
  local seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds=("$root/fuzz/corpus/$name")
  "$build/fuzz/fuzz_$name" -max_len="$(max_len_of "$name")" -timeout=30 -artifact_prefix="$crashes" "${dict[@]}" "$@" \
    "$found" "${seeds[@]}"
}

if [ "${1:-}" = "--all" ]; then
  for t in "${targets[@]}"; do
    name="${t%%:*}" runs="${t#*:}" runs="${runs%%:*}"
    echo "-- fuzz_$name: $runs runs"
    # A fresh folder for what a short run finds, so that every CI run starts alike.
    rm -rf "$build/fuzz-corpus/$name"
    log="$build/fuzz-$name.log"
    if ! run_one "$name" -runs="$runs" -seed=1 >"$log" 2>&1; then
      cat "$log"
      exit 1
    fi
    tail -n 2 "$log"
  done
  exit 0
fi
name="${1:?name a target: amounts jalali records json_writer id_shape bill_barcode sync_inputs database interchange workspace_copy cloud_reply cloud_wire sync_request barcode_picture}"
shift
run_one "$name" "$@"
