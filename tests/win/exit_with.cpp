// exit_with N: a Windows program that ends at once with exit code N, for
// checking that a launcher passes a program's exit code on.
#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t **argv)
{
    return argc == 2 ? _wtoi(argv[1]) : 2;
}
