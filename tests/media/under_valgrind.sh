#!/usr/bin/env bash
# Runs a test under Valgrind. Valgrind emulates the processor it runs on, and refuses an
# instruction the processor does not announce even where the hardware runs it (a virtual
# machine that hides RDTSCP, which a library FFmpeg loads uses at start-up). Such a run says
# nothing about our code, so it is reported as skipped rather than failed.
# Usage: under_valgrind.sh VALGRIND PROGRAM [ARG...]
set -uo pipefail
valgrind=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$valgrind" -q --error-exitcode=1 --log-file="$log" "$@"
status=$?
if grep -q "Illegal opcode" "$log" &&
    grep -A1 "Illegal opcode" "$log" | grep -Eq '\(in /(usr/)?lib'; then
    grep -A1 "Illegal opcode" "$log"
    echo "Valgrind cannot emulate an instruction a system library uses on this processor"
    exit 77
fi
cat "$log"
exit "$status"
