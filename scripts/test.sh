#!/usr/bin/env bash
# Runs every suite: native (unit, platform, end to end, scripts/try.sh
# stopped with Ctrl-C, and the installed programs end to end), the same with
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows hand-out and
# its installed programs end to end under Wine, and a short run of each fuzz
# target. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${KIT_FUZZ_SECONDS:-30}

scripts/install-deps.sh

step() { printf '\n=== %s\n' "$*"; }

installs=$(mktemp -d)
trap 'rm -rf "$installs"' EXIT

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

step "scripts/try.sh at a terminal: a lasting program stopped with Ctrl-C"
python3 tests/scripts/try_interrupt_test.py

step "native install: the programs and the stand-in device in PREFIX/bin, end to end from there"
cmake --install build/native --prefix "$installs/native" >/dev/null
python3 tests/install/check_install.py "$installs/native" --programs-file build/native/kit_programs.txt \
    --also standin_device
python3 tests/e2e/run_e2e.py --runner native --bin "$installs/native/bin" \
    --device "$installs/native/bin/standin_device"

step "sanitizer build and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

step "Windows build and hand-out, installed, end to end under Wine from the installed copies"
rm -rf build/windows/handout
cmake --workflow --preset windows-handout
cmake --install build/windows --prefix "$installs/windows" >/dev/null
# Stripped at link: well under the 2.3 MB each that debug sections made them.
python3 tests/install/check_install.py "$installs/windows" --programs-file build/windows/kit_programs.txt \
    --suffix .exe --windows-text README.txt --no-debug --max-size 1200000 \
    --handout build/windows/handout/cmos-board-kit-*-windows-x64.zip
python3 tests/e2e/run_e2e.py --runner wine --bin "$installs/windows/bin" \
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
