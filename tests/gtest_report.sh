#!/usr/bin/env bash
# Runs one GoogleTest program and passes only when the program ran to its
# end and said so: exit code 0 and an XML report that counts at least one
# test and no failure. An interrupted program writes no report (a Wine
# program that gets Ctrl+C even exits with 0), so it fails here.
#
#   gtest_report.sh REPORT.xml COMMAND...    (COMMAND may start with an emulator;
#                                            REPORT.xml relative to this folder)
set -uo pipefail
report=$1
shift
rm -f "$report"
"$@" --gtest_output="xml:$report"
code=$?
if [ ! -s "$report" ]; then
    echo "gtest_report: no report at $report: the test program did not run to its end (exit code $code)"
    exit 1
fi
summary=$(grep -m1 -o '<testsuites [^>]*>' "$report")
count() { sed -n "s/.* $1=\"\\([0-9]*\\)\".*/\\1/p" <<<"$summary"; }
tests=$(count tests) failed=$(count failures) errors=$(count errors)
echo "gtest_report: ${tests:-?} tests, ${failed:-?} failed, ${errors:-?} errors; exit code $code"
[ "$code" -eq 0 ] && [ "${tests:-0}" -gt 0 ] && [ "${failed:-1}" -eq 0 ] && [ "${errors:-1}" -eq 0 ]
