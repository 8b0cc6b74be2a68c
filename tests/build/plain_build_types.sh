#!/usr/bin/env bash
# Configures plain builds (no preset) of each standard optimising build type with GCC and
# clang and compiles the sources where GCC 12 raises a false -Wrestrict at -O3: none may
# stop on a warning. Usage: plain_build_types.sh <source dir> <scratch dir>
set -euo pipefail
source_dir=$1
scratch=$2
objects=(src/base/CMakeFiles/vellomark_base.dir/file_io.cpp.o
    src/models/CMakeFiles/vellomark_models.dir/events_json_reader.cpp.o)
for compiler in g++ clang++; do
    for type in Release MinSizeRel RelWithDebInfo Debug; do
        build="$scratch/$compiler-$type"
        cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
            -DCMAKE_CXX_COMPILER="$compiler" -DVELLOMARK_BUILD_TESTS=OFF >/dev/null
        if grep -q -- -Werror "$build/compile_commands.json"; then
            echo "$compiler $type: warnings are errors in a plain build" >&2
            exit 1
        fi
        ninja -C "$build" "${objects[@]}" >/dev/null || {
            echo "$compiler $type: the build stopped" >&2
            exit 1
        }
    done
done
