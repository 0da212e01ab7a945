#!/usr/bin/env bash
# The test command (scripts/test.sh) given test names that match nothing:
# it refuses them with exit code 2, naming the name and listing the tests,
# and runs no test; one good name among them does not save a bad one.
#
#   test_names_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"
temp_folder work pelno-test-names

for row in "no_such_test|no_such_test" \
           "a name of a part that is not there|session_test/no_such_case" \
           "a good name and a bad one|usage_test no_such_test"; do
    IFS='|' read -r what names <<<"$row"
    code=0
    # shellcheck disable=SC2086 # the names, split at spaces
    "$source_dir/scripts/test.sh" $names </dev/null >"$work/out" 2>"$work/err" || code=$?
    bad=${names##* }
    refused() {
        [ "$code" = 2 ] && grep -q -F "test.sh: no test is named '$bad'; the tests are:" "$work/err" \
            && grep -q "^  windows: .*session_test/signals" "$work/err" && ! grep -q "^== " "$work/out" \
            || { cat "$work/out" "$work/err"; false; }
    }
    check "$what ($names): refused with exit code 2 ($code), the tests listed, none run" refused
done
finish
