// Pelno against the two reference programs, launched in turn (A B C A B C
// ...): start-up until the first roll has been read back, over many short
// rounds; then clicks per second on "5D6" and peak working set, over a few
// rounds of 500 clicks; and the size of each executable. Each ratio is the
// median over the rounds of Pelno's figure over a reference's in the same
// round, with a 95% bootstrap interval and a verdict against its goal (but
// start-up against the plain reference, which flashes no main window as
// Pelno must: that ratio is shown as the flash's cost, against no goal). The
// order within a round turns with each round (A B C, B C A, C A B), so that
// no program always follows the same one.
//
//   launch_bench [STARTUP_ROUNDS [CLICK_ROUNDS]]   (default 150 and 10; at least 10 and 3)
#include "interval.h"
#include "pelno_app.h"
#include "reference.h"

#include <psapi.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const int kClicks = 500;

double Now()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart / (double)frequency.QuadPart;
}

struct Launch
{
    double startup;       // seconds
    double clicksPerSecond;
    double peakWorkingSet; // KiB
    bool ok;
};

// One launch; with clicks, the round trip and working set after them too.
Launch Measure(const std::wstring &exe, bool clicks)
{
    Launch result = {0, 0, 0, false};
    StartOptions options;
    options.exe = exe;
    PROCESS_INFORMATION process = {};
    double start = Now();
    if (!StartProcess(process, options))
        return result;

    // Until the dialog answers its first click with text.
    HWND dialog = NULL, text = NULL, button = NULL;
    for (int i = 0; i < 20000 && !result.ok; i++)
    {
        if (!dialog)
        {
            dialog = FindTopLevel(process.dwProcessId, L"#32770", L"Pelno");
            if (!dialog)
            {
                Sleep(1);
                continue;
            }
            text = GetDlgItem(dialog, IDC_REFERENCE_TEXT);
            button = GetDlgItem(dialog, IDC_REFERENCE_BUTTON);
        }
        Click(button);
        result.ok = !TextOf(text).empty();
    }
    result.startup = Now() - start;

    if (result.ok && !clicks)
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    else if (result.ok)
    {
        double clicking = Now();
        for (int i = 0; i < kClicks; i++)
        {
            Click(button);
            result.ok = result.ok && !TextOf(text).empty();
        }
        result.clicksPerSecond = kClicks / (Now() - clicking);

        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        GetProcessMemoryInfo(process.hProcess, &counters, sizeof(counters));
        result.peakWorkingSet = counters.PeakWorkingSetSize / 1024.0;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    }
    result.ok = result.ok && WaitForExit(process, 5000) == 0;
    if (!result.ok)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

struct Summary
{
    double median, low, high;
};

Summary Summarise(const std::vector<double> &values)
{
    return {Median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

// Bytes of the file, and of its resource section as stored in it.
void Sizes(const std::wstring &exe, long *total, long *resources)
{
    std::ifstream in(exe.c_str(), std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    *total = (long)image.size();
    *resources = 0;
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)image.data();
    IMAGE_NT_HEADERS32 *nt = (IMAGE_NT_HEADERS32 *)(image.data() + dos->e_lfanew);
    IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    for (int i = 0; i < nt->FileHeader.NumberOfSections; i++, section++)
        if (!strncmp((const char *)section->Name, ".rsrc", 8))
            *resources = (long)section->SizeOfRawData;
}

const int kPrograms = 3; // Pelno, the plain reference, the flashing floor
const char *const kNames[kPrograms] = {"Pelno.exe", "reference.exe", "reference_flash.exe"};

// Rounds of launches, one of each program; a round where one launch failed
// is left out whole, so that the samples stay paired.
struct Series
{
    std::vector<double> values[kPrograms];
};

void MeasureRounds(const std::wstring (&programs)[kPrograms], int rounds, bool clicks, Series *startup,
                   Series *rate, Series *memory, int *failures)
{
    for (int i = 0; i < rounds; i++)
    {
        Launch launch[kPrograms];
        bool ok = true;
        for (int turn = 0; turn < kPrograms; turn++)
        {
            int which = (i + turn) % kPrograms;
            launch[which] = Measure(programs[which], clicks);
            ok = ok && launch[which].ok;
        }
        if (!ok)
        {
            (*failures)++;
            continue;
        }
        for (int which = 0; which < kPrograms; which++)
        {
            if (startup)
                startup->values[which].push_back(launch[which].startup * 1000);
            if (rate)
                rate->values[which].push_back(launch[which].clicksPerSecond);
            if (memory)
                memory->values[which].push_back(launch[which].peakWorkingSet);
        }
    }
}

void Row(const char *what, const char *unit, const Series &series)
{
    std::printf("| %s |", what);
    for (int which = 0; which < kPrograms; which++)
    {
        Summary s = Summarise(series.values[which]);
        std::printf(" %.0f (%.0f-%.0f) %s |", s.median, s.low, s.high, unit);
    }
    std::printf("\n");
}

// One ratio with its interval and verdict. When undecided, how many rounds
// would narrow the interval (which shrinks as one over the square root of
// the rounds) to clear the goal, if the ratio stayed where it is.
void RatioRow(const char *what, const Series &series, int against, double goal, bool atMost, double secondsPerRound)
{
    RatioInterval interval = BootstrapRatio(series.values[0], series.values[against]);
    const char *verdict = Verdict(interval, goal, atMost);
    std::printf("| %s, Pelno / %s | %.3f | %.3f-%.3f | %s %.2f | %s", what, kNames[against], interval.ratio,
                interval.low, interval.high, atMost ? "at most" : "at least", goal, verdict);
    if (!strcmp(verdict, "undecided"))
    {
        double halfWidth = (interval.high - interval.low) / 2, margin = fabs(interval.ratio - goal);
        double rounds = series.values[0].size() * (halfWidth / margin) * (halfWidth / margin);
        if (margin < 1e-9)
            std::printf(": the ratio is at the goal; no number of rounds decides");
        else
            std::printf(": about %.0f rounds (%.0f min) would decide, if the ratio stayed %.3f", rounds,
                        rounds * secondsPerRound / 60, interval.ratio);
    }
    std::printf(" |\n");
}

// A ratio shown for what it costs, with its interval, against no goal: the
// plain reference does not flash a main window, which Pelno must do.
void CostRow(const char *what, const Series &series, int against, const char *cost)
{
    RatioInterval interval = BootstrapRatio(series.values[0], series.values[against]);
    std::printf("| %s, Pelno / %s | %.3f | %.3f-%.3f | none: %s | - |\n", what, kNames[against], interval.ratio,
                interval.low, interval.high, cost);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    int startupRounds = argc > 1 ? _wtoi(argv[1]) : 150;
    int clickRounds = argc > 2 ? _wtoi(argv[2]) : 10;
    startupRounds = startupRounds < 10 ? 10 : startupRounds;
    clickRounds = clickRounds < 3 ? 3 : clickRounds;
    const std::wstring programs[kPrograms] = {PelnoPath(), BesideTestProgram(L"reference.exe"),
                                              BesideTestProgram(L"reference_flash.exe")};

    for (const std::wstring &program : programs)
        Measure(program, false); // warm the file cache and Wine's own start-up once

    Series startup, rate, memory;
    int failures = 0;
    double started = Now();
    MeasureRounds(programs, startupRounds, false, &startup, NULL, NULL, &failures);
    double startupRound = (Now() - started) / startupRounds;
    started = Now();
    MeasureRounds(programs, clickRounds, true, NULL, &rate, &memory, &failures);
    double clickRound = (Now() - started) / clickRounds;
    if (startup.values[0].size() < 3 || rate.values[0].size() < 3)
    {
        std::printf("launch_bench: too few rounds without a failed launch (%d failed)\n", failures);
        return 1;
    }

    std::printf("Start-up: %zu rounds; roll round trip and working set: %zu rounds of %d clicks; "
                "each round launches the three in turn, the order turning each round. Median (min-max)%s.\n\n",
                startup.values[0].size(), rate.values[0].size(), kClicks,
                failures ? ", rounds with a failed launch left out" : "");
    std::printf("| measure | Pelno.exe | reference.exe | reference_flash.exe |\n|---|---|---|---|\n");
    Row("start-up to first roll read back", "ms", startup);
    Row("roll round trip (click + read)", "clicks/s", rate);
    Row("peak working set", "KiB", memory);

    long total[kPrograms], resources[kPrograms], code[kPrograms];
    for (int which = 0; which < kPrograms; which++)
    {
        Sizes(programs[which], &total[which], &resources[which]);
        code[which] = total[which] - resources[which];
    }
    std::printf("| file size | %ld B | %ld B | %ld B |\n", total[0], total[1], total[2]);
    std::printf("| of which resources | %ld B | %ld B | %ld B |\n", resources[0], resources[1], resources[2]);
    std::printf("| everything but resources | %ld B (%.1f KiB) | %ld B | %ld B |\n\n", code[0], code[0] / 1024.0,
                code[1], code[2]);

    std::printf("| ratio | median ratio | 95%% interval | goal | verdict |\n|---|---|---|---|---|\n");
    CostRow("start-up", startup, 1, "what the main window's required flash costs");
    RatioRow("start-up", startup, 2, 1.03, true, startupRound);
    RatioRow("roll round trip", rate, 1, 0.90, false, clickRound);
    RatioRow("roll round trip", rate, 2, 0.90, false, clickRound);
    RatioRow("peak working set", memory, 1, 1.10, true, clickRound);
    RatioRow("peak working set", memory, 2, 1.10, true, clickRound);
    std::printf("| everything but resources, Pelno | %.1f KiB | exact | at most 16 KiB | %s |\n", code[0] / 1024.0,
                code[0] <= 16 * 1024 ? "met" : "missed");
    return 0;
}
