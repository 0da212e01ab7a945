// The start-up worker: rounds of launches, each program once a round, in the
// balanced order of balance.h. A launch is timed from just before
// CreateProcessW until its dialog has answered a click on "5D6" (the
// references' button) and the text has been read back; then the dialog is
// closed and the process awaited, so that launches never overlap.
#include "balance.h"
#include "launch_bench.h"
#include "pelno_app.h"
#include "reference.h"

#include <cstdio>

namespace {

// Milliseconds to the first roll read back, or a negative number when the
// program did not answer or did not end with 0.
double StartupOf(const std::wstring &exe)
{
    StartOptions options;
    options.exe = exe;
    PROCESS_INFORMATION process = {};
    double start = Now();
    if (!StartProcess(process, options))
        return -1;

    HWND dialog = NULL, text = NULL, button = NULL;
    bool answered = false;
    for (int i = 0; i < 20000 && !answered; i++)
    {
        if (!dialog)
            dialog = FindTopLevel(process.dwProcessId, L"#32770", L"Pelno");
        if (dialog && !button)
        {
            text = GetDlgItem(dialog, IDC_REFERENCE_TEXT);
            button = GetDlgItem(dialog, IDC_REFERENCE_BUTTON);
        }
        if (!button || !text)
        {
            button = NULL; // the dialog found before its controls: look again
            Sleep(1);
            continue;
        }
        Click(button);
        answered = !TextOf(text).empty();
    }
    double took = (Now() - start) * 1000;

    if (answered)
        PostMessageW(dialog, WM_CLOSE, 0, 0);
    bool ended = answered && WaitForExit(process, 5000) == 0;
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? took : -1;
}

} // namespace

int RunStartup(int rounds, int firstRow, const std::vector<std::string> &programs)
{
    size_t n = programs.size();
    std::vector<std::wstring> paths;
    std::printf("programs startup");
    for (const std::string &program : programs)
    {
        paths.push_back(Beside(program.c_str()));
        std::printf(" %s", program.c_str());
    }
    std::printf("\n");

    for (const std::wstring &path : paths)
        StartupOf(path); // warms the file cache and Wine's own start-up once

    int failed = 0;
    double started = Now();
    std::vector<double> took(n);
    for (int round = 0; round < rounds; round++)
    {
        int row = (firstRow + round) % OrderRows((int)n);
        bool ok = true;
        for (size_t turn = 0; turn < n; turn++)
        {
            int which = TurnOrder((int)n, row, (int)turn);
            took[which] = StartupOf(paths[which]);
            ok = ok && took[which] > 0;
        }
        if (!ok)
        {
            failed++;
            continue;
        }
        std::printf("startup %d", row);
        for (double ms : took)
            std::printf(" %.2f", ms);
        std::printf("\n");
    }
    std::printf("took startup %.1f %d\nfailed startup %d\n", Now() - started, rounds, failed);
    return 0;
}
