#!/usr/bin/env bash
# scripts/install-deps: what each command installs, and a machine whose package manager is
# busy. apt-get, dpkg-query, sudo and cmake are stand-ins found first on PATH: nothing is
# fetched, nothing is installed, and the lock another package manager holds is a file of the
# test's own, held with flock.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
tmp=$(mktemp -d)
holder=
cleanup() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAILED ($case): $*" >&2
    failures=$((failures + 1))
}

mkdir "$tmp/bin"
export STUB_STATE=$tmp/state STUB_LOCK=$tmp/lock-frontend
# apt-get as install-deps uses it: waits for the lock as DPkg::Lock::Timeout says, then
# "installs" by noting the packages as installed.
cat >"$tmp/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
timeout=
args=()
while [ $# -gt 0 ]; do
    if [ "$1" = -o ]; then
        case $2 in DPkg::Lock::Timeout=*) timeout=${2#*=} ;; esac
        shift 2
    else
        args+=("$1")
        shift
    fi
done
echo "timeout=$timeout ${args[*]}" >>"$STUB_STATE/calls"
exec 9>>"$STUB_LOCK"
if ! flock -w "${timeout:-0}" 9; then
    echo "E: Could not get lock $STUB_LOCK. It is held by process 4242 (apt-get)" >&2
    exit 100
fi
if [ "${args[0]}" = install ]; then
    # As apt does, every name is looked up before anything is installed.
    for package in "${args[@]:1}"; do
        if grep -qx -- "$package" "$STUB_STATE/unknown"; then
            echo "E: Unable to locate package $package" >&2
            exit 100
        fi
    done
    printf '%s\n' "${args[@]:1}" | grep -v '^-' >>"$STUB_STATE/installed"
fi
STUB
cat >"$tmp/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
grep -qx -- "${!#}" "$STUB_STATE/installed" && printf 'install ok installed'
exit 0
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$tmp/bin/sudo"
printf '#!/bin/sh\ntouch "$STUB_STATE/cmake-ran"\n' >"$tmp/bin/cmake"
chmod +x "$tmp/bin"/*
export PATH=$tmp/bin:$PATH

# Polls for at most ten seconds until the command succeeds.
wait_for() {
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

fresh_state() {
    rm -rf "$STUB_STATE"
    mkdir "$STUB_STATE"
    touch "$STUB_STATE/calls" "$STUB_STATE/installed" "$STUB_STATE/unknown"
}

# Another package manager takes the lock and keeps it until release_lock.
hold_lock() {
    rm -f "$tmp/release"
    mkfifo "$tmp/release"
    flock -x "$STUB_LOCK" cat "$tmp/release" >/dev/null &
    holder=$!
    wait_for sh -c '! flock -n "$STUB_LOCK" true' || fail "the lock was not taken"
}
release_lock() {
    echo >"$tmp/release"
    wait "$holder" || true
    holder=
}

case="a lock released while waiting"
fresh_state
hold_lock
INSTALL_DEPS_LOCK_TIMEOUT=30 "$source_dir/scripts/install-deps" >"$tmp/out" 2>"$tmp/err" &
script=$!
wait_for grep -q 'waiting' "$tmp/out" || fail "it did not say it waits: $(cat "$tmp/out" "$tmp/err")"
release_lock
status=0
wait "$script" || status=$?
[ "$status" -eq 0 ] || fail "exit code $status: $(cat "$tmp/err")"
[ "$(grep -c 'waiting' "$tmp/out")" -eq 1 ] || fail "said it waits more than once: $(cat "$tmp/out")"
grep -qx 'timeout=30 update -qq' "$STUB_STATE/calls" || fail "no bounded wait: $(cat "$STUB_STATE/calls")"
[ -s "$STUB_STATE/installed" ] || fail "nothing installed"
[ ! -s "$tmp/err" ] || fail "errors: $(cat "$tmp/err")"

case="a lock held throughout"
fresh_state
hold_lock
status=0
INSTALL_DEPS_LOCK_TIMEOUT=1 make -s -C "$source_dir" build >"$tmp/out" 2>"$tmp/err" || status=$?
release_lock
asked=$(sed -n 's/^timeout=[0-9]* install -y -qq --no-install-recommends //p' "$STUB_STATE/calls" | tail -n 1)
[ "$status" -ne 0 ] || fail "make went on"
[ ! -e "$STUB_STATE/cmake-ran" ] || fail "CMake ran"
[ "$(grep -c 'waiting' "$tmp/out")" -eq 1 ] || fail "did not say once that it waits: $(cat "$tmp/out")"
[ "$(grep -c '^install-deps: cannot install' "$tmp/err")" -eq 1 ] || fail "$(cat "$tmp/err")"
grep -qx "install-deps: cannot install .*: Could not get lock $STUB_LOCK. It is held by process 4242 (apt-get)" \
    "$tmp/err" || fail "no reason: $(cat "$tmp/err")"

case="a package the archive does not have"
fresh_state
echo cmake >"$STUB_STATE/unknown"
status=0
"$source_dir/scripts/install-deps" >"$tmp/out" 2>"$tmp/err" || status=$?
asked=$(sed -n 's/^timeout=[0-9]* install -y -qq --no-install-recommends //p' "$STUB_STATE/calls")
[ "$status" -eq 1 ] || fail "exit code $status"
[ "$(cat "$tmp/err")" = "install-deps: cannot install $asked: Unable to locate package cmake" ] ||
    fail "$(cat "$tmp/err")"

# installs <what> <packages it must install> -- <packages it must not>: install-deps <what> on a
# machine that has nothing.
installs() {
    local what=$1 package status=0
    shift
    fresh_state
    "$source_dir/scripts/install-deps" $what >"$tmp/out" 2>"$tmp/err" || status=$?
    [ "$status" -eq 0 ] || fail "exit code $status: $(cat "$tmp/err")"
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        grep -qx -- "$1" "$STUB_STATE/installed" || fail "no $1: $(cat "$STUB_STATE/installed")"
        shift
    done
    for package in "${@:2}"; do
        ! grep -qx -- "$package" "$STUB_STATE/installed" || fail "$package was installed too"
    done
}

case="the program alone"
installs run cmake g++ libsdl2-dev libncurses-dev zlib1g-dev \
    -- libgtest-dev libbenchmark-dev libsixel-dev libpng-dev libgif-dev tmux
case="the web page alone"
installs web emscripten cmake -- chromium libgtest-dev
case="the Windows program alone"
installs windows g++-mingw-w64-x86-64-posix libz-mingw-w64-dev nsis cmake \
    -- wine wine64 xvfb libgtest-dev
case="the Debian package alone"
installs package cmake libsdl2-dev libncurses-dev libpng-dev dpkg-dev file \
    -- libgtest-dev libbenchmark-dev libsixel-dev chromium wine emscripten g++-mingw-w64-x86-64-posix
case="everything the tests need"
installs "" libgtest-dev libsixel-dev chromium wine emscripten nsis dpkg-dev xvfb --

[ "$failures" -eq 0 ]
