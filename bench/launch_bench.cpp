// Pelno against the two reference programs, launched in turn (A B C A B C
// ...): start-up until the first roll has been read back, clicks per second
// on "5D6", peak working set, and the size of each executable. The ratios
// are Pelno's median over each reference's.
//
//   launch_bench [LAUNCHES]      (default 15, at least 10)
#include "pelno_app.h"
#include "reference.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

const int kClicks = 2000;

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

Launch Measure(const std::wstring &exe)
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

    if (result.ok)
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

Summary Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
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

void Row(const char *what, const char *unit, const std::vector<double> (&values)[kPrograms])
{
    Summary s[kPrograms];
    std::printf("| %s |", what);
    for (int which = 0; which < kPrograms; which++)
    {
        s[which] = Summarise(values[which]);
        std::printf(" %.0f (%.0f-%.0f) %s |", s[which].median, s[which].low, s[which].high, unit);
    }
    std::printf(" %.2f | %.2f |\n", s[0].median / s[1].median, s[0].median / s[2].median);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    int launches = argc > 1 ? _wtoi(argv[1]) : 15;
    if (launches < 10)
        launches = 10;
    const std::wstring programs[kPrograms] = {PelnoPath(), BesideTestProgram(L"reference.exe"),
                                              BesideTestProgram(L"reference_flash.exe")};

    for (const std::wstring &program : programs)
        Measure(program); // warm the file cache and Wine's own start-up once

    std::vector<double> startup[kPrograms], clicks[kPrograms], memory[kPrograms];
    int failures = 0;
    for (int i = 0; i < launches; i++)
    {
        for (int which = 0; which < kPrograms; which++)
        {
            Launch launch = Measure(programs[which]);
            if (!launch.ok)
            {
                failures++;
                continue;
            }
            startup[which].push_back(launch.startup * 1000);
            clicks[which].push_back(launch.clicksPerSecond);
            memory[which].push_back(launch.peakWorkingSet);
        }
    }
    for (const std::vector<double> &values : startup)
        if (values.empty())
        {
            std::printf("launch_bench: a program never launched successfully\n");
            return 1;
        }

    std::printf("%d launches each, interleaved; median (min-max)%s\n\n", launches,
                failures ? ", some launches failed" : "");
    std::printf("| measure | Pelno.exe | reference.exe | reference_flash.exe | ratio to reference | ratio to flashing floor |\n"
                "|---|---|---|---|---|---|\n");
    Row("start-up to first roll read back", "ms", startup);
    Row("roll round trip (click + read)", "clicks/s", clicks);
    Row("peak working set", "KiB", memory);

    long total[kPrograms], resources[kPrograms];
    for (int which = 0; which < kPrograms; which++)
        Sizes(programs[which], &total[which], &resources[which]);
    std::printf("| file size | %ld B | %ld B | %ld B | %.2f | %.2f |\n", total[0], total[1], total[2],
                (double)total[0] / total[1], (double)total[0] / total[2]);
    std::printf("| of which resources | %ld B | %ld B | %ld B | | |\n", resources[0], resources[1], resources[2]);
    long code[kPrograms];
    for (int which = 0; which < kPrograms; which++)
        code[which] = total[which] - resources[which];
    std::printf("| everything but resources | %ld B (%.1f KiB) | %ld B | %ld B | %.2f | %.2f |\n", code[0],
                code[0] / 1024.0, code[1], code[2], (double)code[0] / code[1], (double)code[0] / code[2]);
    return failures ? 1 : 0;
}
