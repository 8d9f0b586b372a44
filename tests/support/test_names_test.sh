#!/usr/bin/env bash
# Every test name ctest lists for the build tree holds words, never the bytes gtest prints for a
# parameter that has no PrintTo ("GetParam() = 104-byte object <90-1B FF-CD ...>"): such bytes
# hold pointers, so they change from one build to the next. Usage: test_names_test.sh CTEST BUILD
set -euo pipefail
ctest=$1
build=$(cd "$2" && pwd)
# ctest writes its log in the folder it lists from; listing the build tree from a folder of its
# own leaves the build tree's log to the ctest that runs this test.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf 'subdirs("%s")\n' "$build" >"$scratch/CTestTestfile.cmake"
listing=$(cd "$scratch" && "$ctest" -N)

# The listing is the build tree's only if it names this test.
if ! grep -q ' TestNames\.HoldNoRawBytes$' <<<"$listing"; then
    echo "FAILED: ctest -N did not list the build tree $build:" >&2
    echo "$listing" >&2
    exit 1
fi
raw=$(sed -n -e '/-byte object/s/ *# GetParam() = .*//p' <<<"$listing")
if [ -n "$raw" ]; then
    echo "FAILED: these test names hold a parameter's bytes; give the parameter's type a PrintTo" \
        "that writes its name (and the table testsupport::CaseName, tests/support/case_names.h):" >&2
    echo "$raw" >&2
    exit 1
fi
