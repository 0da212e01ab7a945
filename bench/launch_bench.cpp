// Pelno against the reference program, launched in turn (A B A B ...):
// start-up until the first roll has been read back, clicks per second on
// "5D6", peak working set, and the size of each executable.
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

void Row(const char *what, const char *unit, const std::vector<double> &pelno, const std::vector<double> &reference)
{
    Summary a = Summarise(pelno), b = Summarise(reference);
    std::printf("| %s | %.0f (%.0f-%.0f) %s | %.0f (%.0f-%.0f) %s | %.2f |\n", what, a.median, a.low, a.high, unit,
                b.median, b.low, b.high, unit, a.median / b.median);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    int launches = argc > 1 ? _wtoi(argv[1]) : 15;
    if (launches < 10)
        launches = 10;
    std::wstring pelno = PelnoPath();
    std::wstring reference = BesideTestProgram(L"reference.exe");

    Measure(pelno); // warm the file cache and Wine's own start-up once
    Measure(reference);

    std::vector<double> startup[2], clicks[2], memory[2];
    int failures = 0;
    for (int i = 0; i < launches; i++)
    {
        for (int which = 0; which < 2; which++)
        {
            Launch launch = Measure(which == 0 ? pelno : reference);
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
    if (startup[0].empty() || startup[1].empty())
    {
        std::printf("launch_bench: no successful launch\n");
        return 1;
    }

    std::printf("%d launches each, interleaved; median (min-max)%s\n\n", launches,
                failures ? ", some launches failed" : "");
    std::printf("| measure | Pelno.exe | reference.exe | ratio |\n|---|---|---|---|\n");
    Row("start-up to first roll read back", "ms", startup[0], startup[1]);
    Row("roll round trip (click + read)", "clicks/s", clicks[0], clicks[1]);
    Row("peak working set", "KiB", memory[0], memory[1]);

    long total[2], resources[2];
    Sizes(pelno, &total[0], &resources[0]);
    Sizes(reference, &total[1], &resources[1]);
    std::printf("| file size | %ld B | %ld B | %.2f |\n", total[0], total[1], (double)total[0] / total[1]);
    std::printf("| of which resources | %ld B | %ld B | |\n", resources[0], resources[1]);
    std::printf("| everything but resources | %ld B (%.1f KiB) | %ld B | %.2f |\n", total[0] - resources[0],
                (total[0] - resources[0]) / 1024.0, total[1] - resources[1],
                (double)(total[0] - resources[0]) / (total[1] - resources[1]));
    return failures ? 1 : 0;
}
