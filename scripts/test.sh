#!/usr/bin/env bash
# Runs every suite: native (unit, platform, end to end), the same with
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows build under
# Wine, and a short run of each fuzz target. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${KIT_FUZZ_SECONDS:-30}

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

step "sanitizer build and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

step "Windows build, end to end under Wine"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
python3 tests/e2e/run_e2e.py --runner wine --bin build/windows/tools \
    --device build/native/standin/standin_device

step "fuzz targets, ${fuzz_seconds} s each"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for target in build/fuzz/fuzz/*_fuzz; do
    name=$(basename "$target")
    work=$(mktemp -d)
    cp -r "fuzz/corpus/$name/." "$work/" 2>/dev/null || true
    "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$work" 2>"$work.log" \
        || { cat "$work.log"; echo "fuzz target $name failed"; exit 1; }
    echo "$name: $(grep -c '' "$work.log") log lines, no failure"
    rm -rf "$work" "$work.log"
done

step "all suites passed"
