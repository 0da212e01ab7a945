// What the launch benchmark's parts share. Its workers run side by side, each
// in a Wine session of its own, and print their samples as lines of text;
// the report reads all of them and prints the tables:
//
//   programs startup|clicks NAME...        the programs, in column order
//   startup ROW MS...                      one round: each program's start-up
//   clicks BLOCK PLACING MS...             one cycle: each program's clicks
//   memory BLOCK PLACING KIB...            a block's peak working sets
//   took startup|clicks SECONDS CLUSTERS   a worker's time, rounds or blocks
//   failed startup|clicks COUNT            rounds or blocks left out
#ifndef PELNO_BENCH_LAUNCH_BENCH_H
#define PELNO_BENCH_LAUNCH_BENCH_H

#include <windows.h>

#include <string>
#include <vector>

// The programs, beside launch_bench.exe.
const char *const kPelno = "Pelno.exe";
const char *const kReference = "reference.exe";
const char *const kFlash = "reference_flash.exe";
const char *const kRequired = "reference_required.exe";

// A round trip block: its kinds of program, copies of each, cycles unmeasured.
const int kClickKinds = 3, kCopies = 2, kWarmUpCycles = 20;

double Now(); // seconds

std::wstring Beside(const char *name);

// launch_bench startup ROUNDS FIRST_ROW [PROGRAM...]
int RunStartup(int rounds, int firstRow, const std::vector<std::string> &programs);
// launch_bench clicks BLOCKS CYCLES FIRST_BLOCK
int RunClicks(int blocks, int cycles, int firstBlock);
// launch_bench report < LINES, and launch_bench attribution < LINES
int Report();
int Attribution();

#endif
