#!/usr/bin/env bash
# Builds everything and runs every test: the release build, then the same
# suite under AddressSanitizer + UndefinedBehaviorSanitizer.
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
