#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ (preset "fuzz": clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]   runs each target for SECONDS (default 600), at
#                                           most FUZZ_JOBS (default 3) at once, niced
#   scripts/fuzz.sh --seeds                 runs every target once over its seeds (CI)
#
# Targets: events edit style waveform movie (default: all). Seeds are written by
# fuzz_seeds into build/fuzz/seeds; what a run adds to a corpus stays in build/fuzz/corpus;
# an input that crashes a target is kept in build/fuzz/findings/<target>/ and the script
# exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build "$build" --parallel 4 --target fuzz_targets >/dev/null

seeds="$build/seeds"
if [[ ! -d $seeds || fuzz/fuzz_seeds.cpp -nt $seeds ]]; then
    rm -rf "$seeds"
    "$build/fuzz/fuzz_seeds" "$seeds"
fi

mode=run
seconds=600
if [[ ${1:-} == --seeds ]]; then
    mode=seeds
    shift
elif [[ ${1:-} =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
fi
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(events edit style waveform movie)

# Leaks in a target are findings too; so is an input slower than FUZZ_TIMEOUT seconds
# (default 30; FFmpeg's own parsing of some inputs takes seconds on a loaded machine).
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# A seeds check keeps its logs apart, so it may run beside a long fuzzing run.
logOf() {
    if [[ $mode == seeds ]]; then
        echo "$build/seeds-$1.log"
    else
        echo "$build/fuzz-$1.log"
    fi
}

run() {
    local target=$1
    local findings="$build/findings/$target"
    local corpus="$build/corpus/$target"
    mkdir -p "$findings" "$corpus"
    local options=(-timeout="${FUZZ_TIMEOUT:-30}" -rss_limit_mb=2560 -artifact_prefix="$findings/"
        -print_final_stats=1)
    if [[ $mode == seeds ]]; then
        "$build/fuzz/fuzz_$target" "${options[@]}" -runs=0 "$seeds/$target" \
            >"$(logOf "$target")" 2>&1
    else
        nice "$build/fuzz/fuzz_$target" "${options[@]}" -max_total_time="$seconds" \
            "$corpus" "$seeds/$target" >"$(logOf "$target")" 2>&1
    fi
}

jobs=${FUZZ_JOBS:-3}
failed=()
declare -A pids
for target in "${targets[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
        wait -n || true
    done
    run "$target" &
    pids[$target]=$!
done
for target in "${targets[@]}"; do
    if ! wait "${pids[$target]}"; then
        failed+=("$target")
    fi
    log=$(logOf "$target")
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' ||
        echo "?")
    echo "$target: $runs executions ($log)"
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "Findings in: ${failed[*]} (inputs in $build/findings/)" >&2
    exit 1
fi
