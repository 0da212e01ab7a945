#!/usr/bin/env bash
# Runs one GoogleTest program and passes only when the program ran to its
# end and said so: exit code 0 and an XML report that counts at least one
# test and no failure. An interrupted program writes no report (a Wine
# program that gets Ctrl+C even exits with 0), so it fails here.
#
# The program runs in a private folder of its own under /tmp and writes
# its report there: a Windows program under Wine reaches a folder only by
# a name in the ANSI code page, which a clone under a folder named in
# Cyrillic, CJK or emoji does not have; and two runs of one test at once
# never share a report.
#
#   gtest_report.sh NAME COMMAND...    (COMMAND may start with an emulator;
#                                      every path in it absolute)
set -uo pipefail
name=$1
shift
source "$(dirname "$0")/checks.sh"
temp_folder folder pelno-gtest /tmp
report=$folder/$name.xml
code=0
interruptible env -C "$folder" "$@" --gtest_output="xml:$name.xml" || code=$?
if [ ! -s "$report" ]; then
    echo "gtest_report: no report $name.xml: the test program did not run to its end (exit code $code)"
    exit 1
fi
summary=$(grep -m1 -o '<testsuites [^>]*>' "$report")
count() { sed -n "s/.* $1=\"\\([0-9]*\\)\".*/\\1/p" <<<"$summary"; }
tests=$(count tests) failed=$(count failures) errors=$(count errors)
echo "gtest_report: ${tests:-?} tests, ${failed:-?} failed, ${errors:-?} errors; exit code $code"
[ "$code" -eq 0 ] && [ "${tests:-0}" -gt 0 ] && [ "${failed:-1}" -eq 0 ] && [ "${errors:-1}" -eq 0 ]
