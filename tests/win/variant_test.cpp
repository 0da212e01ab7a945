// Pelno.exe with a resource taken out: a copy whose resource directory
// renames one entry, so the program no longer finds it.
#include "pelno_app.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

std::vector<char> ReadFile(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renames the resource type/id to type/newId in the file's resource
// directory; returns false if the entry is not there.
bool RenameResource(std::vector<char> &image, WORD type, WORD id, WORD newId)
{
    char *base = image.data();
    IMAGE_DOS_HEADER *dos = (IMAGE_DOS_HEADER *)base;
    IMAGE_NT_HEADERS32 *nt = (IMAGE_NT_HEADERS32 *)(base + dos->e_lfanew);
    DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    IMAGE_SECTION_HEADER *section = IMAGE_FIRST_SECTION(nt);
    char *resources = NULL;
    for (int i = 0; i < nt->FileHeader.NumberOfSections; i++, section++)
        if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
            resources = base + (rva - section->VirtualAddress + section->PointerToRawData);
    if (!resources)
        return false;

    auto find = [&](IMAGE_RESOURCE_DIRECTORY *directory, WORD wanted) -> IMAGE_RESOURCE_DIRECTORY_ENTRY * {
        IMAGE_RESOURCE_DIRECTORY_ENTRY *entry = (IMAGE_RESOURCE_DIRECTORY_ENTRY *)(directory + 1);
        int count = directory->NumberOfNamedEntries + directory->NumberOfIdEntries;
        for (int i = 0; i < count; i++, entry++)
            if (!entry->NameIsString && entry->Id == wanted)
                return entry;
        return NULL;
    };
    IMAGE_RESOURCE_DIRECTORY_ENTRY *typeEntry = find((IMAGE_RESOURCE_DIRECTORY *)resources, type);
    if (!typeEntry || !typeEntry->DataIsDirectory)
        return false;
    IMAGE_RESOURCE_DIRECTORY_ENTRY *idEntry =
        find((IMAGE_RESOURCE_DIRECTORY *)(resources + typeEntry->OffsetToDirectory), id);
    if (!idEntry)
        return false;
    idEntry->Id = newId;
    return true;
}

static BOOL CALLBACK FoundLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD, LONG_PTR found)
{
    *(bool *)found = true;
    return FALSE;
}

bool HasResource(const std::wstring &path, WORD type, WORD id)
{
    HMODULE module = LoadLibraryExW(path.c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE);
    bool found = false;
    EnumResourceLanguagesW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(id), FoundLanguage, (LONG_PTR)&found);
    FreeLibrary(module);
    return found;
}

struct Variant
{
    const char *name;
    WORD type, id, newId;   // the entry that is renamed away
    const wchar_t *neverShown; // window class that must never be visible, NULL: any
};

class WithoutResource : public ::testing::TestWithParam<Variant> {};

TEST_P(WithoutResource, ShowsNothingAndExitsWith0)
{
    const Variant &variant = GetParam();
    std::vector<char> image = ReadFile(PelnoPath());
    ASSERT_FALSE(image.empty());
    ASSERT_TRUE(RenameResource(image, variant.type, variant.id, variant.newId));

    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring path = std::wstring(folder) + L"Pelno-" + std::wstring(variant.name, variant.name + strlen(variant.name)) + L".exe";
    {
        std::ofstream out(path.c_str(), std::ios::binary);
        out.write(image.data(), image.size());
    }
    ASSERT_TRUE(HasResource(PelnoPath(), variant.type, variant.id));
    ASSERT_FALSE(HasResource(path, variant.type, variant.id)) << "the copy still has the resource";
    ASSERT_TRUE(HasResource(path, variant.type, variant.newId));

    StartOptions options;
    options.exe = path;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(StartProcess(process, options));
    bool shown = false;
    DWORD code = STILL_ACTIVE;
    DWORD start = GetTickCount();
    while (code == STILL_ACTIVE && GetTickCount() - start < kPatienceMs)
    {
        for (HWND window : TopLevelWindows(process.dwProcessId))
            if (IsWindowVisible(window) && (!variant.neverShown || ClassOf(window) == variant.neverShown))
                shown = true;
        code = WaitForExit(process, 1);
    }
    if (code == STILL_ACTIVE)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    DeleteFileW(path.c_str());

    EXPECT_EQ(code, 0u) << "the process must end by itself with 0";
    EXPECT_FALSE(shown);
}

// Without the main dialog the main window still flashes, as at every start,
// but no dialog appears. Without the string table there is no class name,
// so the main window cannot be created and nothing at all is shown.
const Variant kVariants[] = {
    {"NoMainDialog", (WORD)(ULONG_PTR)RT_DIALOG, IDD_MAIN, IDD_MAIN + 1, L"#32770"},
    {"NoStrings", (WORD)(ULONG_PTR)RT_STRING, IDS_TITLE / 16 + 1, IDS_TITLE / 16 + 2, NULL},
};

INSTANTIATE_TEST_SUITE_P(Variants, WithoutResource, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant> &info) { return std::string(info.param.name); });

} // namespace
