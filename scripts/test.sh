#!/usr/bin/env bash
# Builds everything and runs every test: the release build, the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, the stress test under
# ThreadSanitizer, and the fuzzers (QUELLON_FUZZ_SECONDS each, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

scripts/setup.sh
scripts/build.sh build
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$jobs"

# Sanitizer trees use clang: it builds JUCE's unity sources about twice as
# fast as gcc under instrumentation, and its UBSan also checks float-to-int
# casts. Only the tests are built there; the plug-in clients are not.
export CC=clang CXX=clang++
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

scripts/build.sh build-asan --target QuellonTests -- \
    -DQUELLON_SANITIZERS="address;undefined" -DQUELLON_BUILD_BENCHMARKS=OFF
ctest --test-dir build-asan --output-on-failure --no-tests=error --parallel "$jobs"

# ThreadSanitizer on the busy-session stress test alone; tsan.supp names the
# values that the design shares without synchronisation.
scripts/build.sh build-tsan --target QuellonStressTests -- \
    -DQUELLON_SANITIZERS=thread -DQUELLON_BUILD_BENCHMARKS=OFF
TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/stress/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --no-tests=error -R '^stress\.'

# Fuzzers: each runs for QUELLON_FUZZ_SECONDS (60 by default) over a working
# corpus seeded from tests/fuzz/corpus; a crash, leak, sanitizer report or a
# NaN/inf output sample fails the run and leaves the input in build-fuzz.
scripts/build.sh build-fuzz --target QuellonFuzzers -- \
    -DQUELLON_SANITIZERS="address;undefined" -DQUELLON_BUILD_FUZZERS=ON \
    -DQUELLON_BUILD_TESTS=OFF -DQUELLON_BUILD_BENCHMARKS=OFF \
    -DQUELLON_FUZZ_SECONDS="${QUELLON_FUZZ_SECONDS:-60}"
ctest --test-dir build-fuzz --output-on-failure --no-tests=error --parallel "$jobs"
