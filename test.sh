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

# Each folder's test program once more as one process with its cases in shuffled order, so that a case leaning
# on what an earlier one left behind fails (CTest runs every case in a process of its own), and every benchmark
# program once, briefly: it must run to its end, its figures are not judged here. One seed per run, printed;
# QUARVEL_TEST_SEED=<1..99999> ./test.sh runs the same order again. The programs run side by side.
seed="${QUARVEL_TEST_SEED:-$((RANDOM % 99999 + 1))}"
if ! [[ "$seed" =~ ^[1-9][0-9]{0,4}$ ]]; then
    echo "QUARVEL_TEST_SEED must be a number from 1 to 99999, not \"$seed\""
    exit 2
fi
logs="$(mktemp -d)"
started=$SECONDS
echo "Test programs in shuffled order (seed $seed) and every benchmark once; logs in $logs"
names=()
for program in build/test_* build/bench_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name="$(basename "$program")"
    names+=("$name")
    case "$name" in
        test_*) args=(--gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1) ;;
        *) args=(--benchmark_min_time=0.001) ;;
    esac
    while [ "$(jobs -rp | wc -l)" -ge "$(nproc)" ]; do wait -n || true; done
    (
        cd build
        rc=0
        timeout 1200 "./$name" "${args[@]}" >"$logs/$name.log" 2>&1 || rc=$?
        # A benchmark that gives up says so in its output and still ends well.
        if [ $rc -eq 0 ] && grep -q "ERROR OCCURRED" "$logs/$name.log"; then rc=1; fi
        echo $rc >"$logs/$name.rc"
    ) &
done
wait
failed=()
for name in "${names[@]}"; do
    rc="$(cat "$logs/$name.rc" 2>/dev/null || echo none)"
    if [ "$rc" != 0 ]; then
        failed+=("$name")
        echo "---- $name (exit status $rc), the end of $logs/$name.log:"
        tail -n 40 "$logs/$name.log"
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]} (seed $seed)"
    echo "Again: QUARVEL_TEST_SEED=$seed ./test.sh, or in build: ./test_<folder> --gtest_shuffle --gtest_random_seed=$seed"
    exit 1
fi
echo "Shuffled test programs (seed $seed) and benchmarks passed in $((SECONDS - started)) s."

# The whole suite last, so its summary closes the run.
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600
