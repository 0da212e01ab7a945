// The round trip worker: blocks of clicks on programs that run at once. A
// block starts two copies each of Pelno and the two references, moves their
// dialogs apart into a grid of three rows and two columns (kinds placed as
// balance.h says), clicks each once a cycle, in turn, and times each click
// and the read-back of its text. A cycle's line gives each program's time
// over its two copies, so that its ratios pair clicks a few milliseconds
// apart. After the cycles, each process's peak working set.
#include "balance.h"
#include "launch_bench.h"
#include "pelno_app.h"
#include "reference.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>

namespace {

const int kPlaces = kClickKinds * kCopies;
const char *const kKinds[kClickKinds] = {kPelno, kReference, kFlash};

struct Window
{
    PROCESS_INFORMATION process;
    HWND dialog, button, text;
    int kind;
};

bool Controls(Window &window)
{
    window.dialog = FindTopLevel(window.process.dwProcessId, L"#32770", L"Pelno");
    if (!window.dialog || !IsWindowVisible(window.dialog))
        return false;
    window.button = GetDlgItem(window.dialog, IDC_REFERENCE_BUTTON);
    window.text = GetDlgItem(window.dialog, IDC_REFERENCE_TEXT);
    return window.button && window.text;
}

// Moves the dialogs to their places, apart: rows and columns spread over
// the screen. False when the screen cannot hold them without overlap.
bool Arrange(Window (&windows)[kPlaces])
{
    int width = 0, height = 0;
    for (const Window &window : windows)
    {
        RECT rect;
        GetWindowRect(window.dialog, &rect);
        width = std::max(width, (int)(rect.right - rect.left));
        height = std::max(height, (int)(rect.bottom - rect.top));
    }
    int spareX = GetSystemMetrics(SM_CXSCREEN) - kCopies * width;
    int spareY = GetSystemMetrics(SM_CYSCREEN) - kClickKinds * height;
    if (spareX < 0 || spareY < 0)
    {
        std::fprintf(stderr, "launch_bench: %d dialogs of %d x %d do not fit the screen apart\n", kPlaces, width,
                     height);
        return false;
    }
    for (int place = 0; place < kPlaces; place++)
    {
        int row = place / kCopies, column = place % kCopies;
        int x = column * (width + spareX / (kCopies - 1)), y = row * (height + spareY / (kClickKinds - 1));
        HWND dialog = windows[place].dialog;
        SetWindowPos(dialog, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!WaitUntil([&] {
                RECT rect;
                return GetWindowRect(dialog, &rect) && rect.left == x && rect.top == y;
            }, 5000))
            return false;
    }
    return true;
}

// One block; false (and nothing printed) when a program failed.
bool Block(int block, int cycles)
{
    Window windows[kPlaces] = {};
    bool ok = true;
    for (int place = 0; place < kPlaces && ok; place++)
    {
        Window &window = windows[place];
        window.kind = KindAt(kClickKinds, place / kCopies, place % kCopies, block);
        StartOptions options;
        options.exe = Beside(kKinds[window.kind]);
        ok = StartProcess(window.process, options);
    }
    for (Window &window : windows)
        ok = ok && WaitUntil([&] { return Controls(window); });
    ok = ok && Arrange(windows);

    // Every click's time; the warm-up cycles are not kept.
    std::vector<double> took((size_t)cycles * kPlaces);
    for (int cycle = -kWarmUpCycles; cycle < cycles && ok; cycle++)
    {
        for (int turn = 0; turn < kPlaces; turn++)
        {
            int place = PlaceAt(kPlaces, cycle + kWarmUpCycles, turn);
            double start = Now();
            Click(windows[place].button);
            ok = ok && !TextOf(windows[place].text).empty();
            if (cycle >= 0)
                took[(size_t)cycle * kPlaces + place] = (Now() - start) * 1000;
        }
    }

    double memory[kClickKinds] = {};
    for (Window &window : windows)
    {
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof(counters);
        ok = ok && GetProcessMemoryInfo(window.process.hProcess, &counters, sizeof(counters));
        memory[window.kind] += counters.PeakWorkingSetSize / 1024.0 / kCopies;
        if (window.dialog)
            PostMessageW(window.dialog, WM_CLOSE, 0, 0);
    }
    for (Window &window : windows)
    {
        if (!window.process.hProcess)
            continue;
        if (WaitForExit(window.process, 5000) != 0)
        {
            ok = false;
            TerminateProcess(window.process.hProcess, 1);
            WaitForSingleObject(window.process.hProcess, 5000);
        }
        CloseHandle(window.process.hThread);
        CloseHandle(window.process.hProcess);
    }
    if (!ok)
        return false;

    int placing = block % kClickKinds;
    for (int cycle = 0; cycle < cycles; cycle++)
    {
        double sum[kClickKinds] = {};
        for (int place = 0; place < kPlaces; place++)
            sum[windows[place].kind] += took[(size_t)cycle * kPlaces + place];
        std::printf("clicks %d %d %.4f %.4f %.4f\n", block, placing, sum[0], sum[1], sum[2]);
    }
    std::printf("memory %d %d %.0f %.0f %.0f\n", block, placing, memory[0], memory[1], memory[2]);
    return true;
}

} // namespace

int RunClicks(int blocks, int cycles, int firstBlock)
{
    std::printf("programs clicks %s %s %s\n", kKinds[0], kKinds[1], kKinds[2]);
    int failed = 0;
    double started = Now();
    for (int block = firstBlock; block < firstBlock + blocks; block++)
        failed += !Block(block, cycles);
    std::printf("took clicks %.1f %d\nfailed clicks %d\n", Now() - started, blocks, failed);
    return 0;
}
