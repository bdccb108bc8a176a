#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

quarvel_install_packages "${QUARVEL_PACKAGES[@]}" "${QUARVEL_TEST_PACKAGES[@]}"
quarvel_configure build
cmake --build build -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen

# The thread tests (label tsan) once more under ThreadSanitizer, where the toolchain can build and run it.
probe="$(mktemp)"
if echo 'int main() { return 0; }' | c++ -x c++ -fsanitize=thread -o "$probe" - 2>/dev/null && "$probe"; then
    quarvel_configure build-tsan -DQUARVEL_TSAN=ON -DQUARVEL_BUILD_BENCH=OFF
    cmake --build build-tsan -j "$(nproc)" --target tsan_tests
    TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/support/tsan.supp" ctest --test-dir build-tsan -L tsan --output-on-failure --timeout 600
else
    echo "ThreadSanitizer cannot run here: thread tests ran without it."
fi
rm -f "$probe"

# The tests of code that takes outside input (settings and data readers, decoders of device replies) and the
# device fault matrix once more under AddressSanitizer and UndefinedBehaviorSanitizer.
probe="$(mktemp)"
if echo 'int main() { return 0; }' | c++ -x c++ -fsanitize=address,undefined -o "$probe" - 2>/dev/null && "$probe"; then
    quarvel_configure build-asan -DQUARVEL_SANITIZE=ON -DQUARVEL_BUILD_BENCH=OFF
    cmake --build build-asan -j "$(nproc)" --target asan_tests
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        ctest --test-dir build-asan --output-on-failure -j "$(nproc)" --timeout 600
else
    echo "AddressSanitizer cannot run here: the input tests ran without it."
fi
rm -f "$probe"

# The whole suite last, so its summary closes the run.
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
