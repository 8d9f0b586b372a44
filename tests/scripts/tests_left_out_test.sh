#!/usr/bin/env bash
# Configuring on a machine that lacks one library only the tests use, as make run leaves one
# (it installs only what the program needs): the configure succeeds, says in one line what is
# left out and which package brings it, and the program and its drivers are still built. A
# library found through CMake's own search is hidden with CMAKE_DISABLE_FIND_PACKAGE_<name>,
# one found through pkg-config by a pkg-config that sees every .pc file but its own.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAILED ($case): $*" >&2
    failures=$((failures + 1))
}

"$source_dir/tests/scripts/pc-without" "$tmp/pc" libsixel

# configure <expected line> [cmake arguments...]: configures a fresh build folder, which must
# succeed and say the expected line once, and list the program and its image driver.
configure() {
    local expected=$1
    shift
    rm -rf "$tmp/build"
    if ! cmake -S "$source_dir" -B "$tmp/build" -G Ninja "$@" >"$tmp/configure.txt" 2>&1; then
        fail "the configure failed: $(cat "$tmp/configure.txt")"
        return 1
    fi
    [ "$(grep -c -- "$expected" "$tmp/configure.txt")" -eq 1 ] ||
        fail "expected one line '$expected': $(grep 'cube3d:' "$tmp/configure.txt")"
    ninja -C "$tmp/build" -t targets all >"$tmp/targets.txt"
    grep -q '^cube3d:' "$tmp/targets.txt" && grep -q '^driver_image:' "$tmp/targets.txt" ||
        fail "the program or its image driver is not built"
}
has_target() {
    grep -q "^$1:" "$tmp/targets.txt"
}
tests_listed() {
    (cd "$tmp/build" && ctest -N "$@" | sed -n 's/^Total Tests: //p')
}

case="without GoogleTest"
if configure "cube3d: the tests are left out: GoogleTest not found (install libgtest-dev)$" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
    [ "$(tests_listed)" = 0 ] || fail "tests are still listed"
fi

case="with GoogleTest, without libpng"
if configure "cube3d: the tests are left out: libpng not found (install libpng-dev)$" \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON; then
    [ "$(tests_listed)" = 0 ] || fail "tests are still listed"
    ! has_target cube3d-bench || fail "the benchmarks are still built"
fi

case="without Google Benchmark"
if configure "cube3d: cube3d-bench and cube3d-png-writer-bench are left out: Google Benchmark not found (install libbenchmark-dev)$" \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON; then
    ! has_target cube3d-bench || fail "cube3d-bench is still built"
    has_target cube3d_unit_tests || fail "the unit tests are left out too"
fi

case="without libsixel"
if PKG_CONFIG_LIBDIR=$tmp/pc configure \
    "cube3d: the terminal encoders' tests are left out: libsixel not found (install libsixel-dev)$"; then
    has_target terminal_unit_tests || fail "the other terminal unit tests are left out too"
    has_target driver_terminal || fail "the terminal driver is left out"
    [ "$(tests_listed -R '^terminal_encoders\.LeftOut$')" = 1 ] ||
        fail "the encoders' tests are not one skipped test"
fi

[ "$failures" -eq 0 ]
