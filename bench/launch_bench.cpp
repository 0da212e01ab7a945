// Pelno against the reference programs under Wine. Its workers measure and
// print samples; scripts/bench.sh runs several side by side, each in a Wine
// session of its own, and gives all their lines to the report:
//
//   launch_bench startup ROUNDS FIRST_ROW [PROGRAM...]
//       start-up rounds (default programs: Pelno.exe, reference.exe,
//       reference_flash.exe, reference_required.exe), the first in that row
//       of the balanced order
//   launch_bench clicks BLOCKS CYCLES FIRST_BLOCK
//       round trip blocks: two copies each of Pelno.exe, reference.exe and
//       reference_flash.exe at once, numbered from FIRST_BLOCK
//   launch_bench report < LINES         the tables
//   launch_bench attribution < LINES    every program's start-up against the first's
#include "launch_bench.h"
#include "pelno_app.h"

#include <cstdio>
#include <cwchar>

double Now()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

std::wstring Beside(const char *name)
{
    std::wstring wide(name, name + strlen(name));
    return BesideTestProgram(wide.c_str());
}

static int Usage()
{
    std::fprintf(stderr, "usage: launch_bench startup ROUNDS FIRST_ROW [PROGRAM...]\n"
                         "       launch_bench clicks BLOCKS CYCLES FIRST_BLOCK\n"
                         "       launch_bench report|attribution < LINES\n");
    return 2;
}

static bool Count(const wchar_t *text, int least, int *value)
{
    wchar_t *end;
    long number = wcstol(text, &end, 10);
    *value = (int)number;
    return *text && !*end && number >= least && number < 1000000;
}

int wmain(int argc, wchar_t **argv)
{
    std::wstring mode = argc > 1 ? argv[1] : L"";
    int a, b, c;
    if (mode == L"startup" && argc >= 4 && Count(argv[2], 1, &a) && Count(argv[3], 0, &b))
    {
        std::vector<std::string> programs;
        for (int i = 4; i < argc; i++)
            programs.push_back(std::string(argv[i], argv[i] + wcslen(argv[i])));
        if (programs.empty())
            programs = {kPelno, kReference, kFlash, kRequired};
        return RunStartup(a, b, programs);
    }
    if (mode == L"clicks" && argc == 5 && Count(argv[2], 1, &a) && Count(argv[3], 1, &b) && Count(argv[4], 0, &c))
        return RunClicks(a, b, c);
    if (mode == L"report" && argc == 2)
        return Report();
    if (mode == L"attribution" && argc == 2)
        return Attribution();
    return Usage();
}
