// Pelno.exe's version details, read back as Windows reads them for
// Explorer's Properties > Details: through version.dll, from the file.
#include "pelno_app.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loads the program's version resource into one static buffer and checks its fixed block,
// translation table and strings against the constants in version.h. The buffer is filled once,
// before the first test of the suite, and the tests only read it through Query and String. An
// empty buffer means that loading failed, and SetUp then stops each fixture test before its body
// runs. The last test stands outside the fixture and compares the header's constants with each
// other, so it needs no executable.
class VersionDetails : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        std::wstring path = PelnoPath();
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A size of 0 means the lookup failed and leaves the buffer empty; a failed read clears it
        // too, so SetUp has one condition to test.
        data.assign(size, 0);
        if (size && !GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
            data.clear();
    }
    void SetUp() override { ASSERT_FALSE(data.empty()) << "no version resource in " << std::string(PelnoPath().begin(), PelnoPath().end()); }

    // The value at a VerQueryValueW path, or NULL and 0 when there is none.
    static void *Query(const wchar_t *path, UINT *length)
    {
        void *value = NULL;
        *length = 0;
        // The value returned points into the buffer itself, so callers must not free it, and it
        // holds only while the buffer is unchanged.
        if (!VerQueryValueW(data.data(), path, &value, length))
            return NULL;
        return value;
    }
    static std::wstring String(const wchar_t *name)
    {
        UINT length;
        // The key is language then code page in hex: 0000 is neutral and 04b0 is 1200, the same
        // pair that the translation test expects.
        std::wstring path = std::wstring(L"\\StringFileInfo\\000004b0\\") + name;
        const wchar_t *value = (const wchar_t *)Query(path.c_str(), &length);
        return value ? std::wstring(value) : L"(none)";
    }

    static std::vector<BYTE> data;
};
std::vector<BYTE> VersionDetails::data;

std::wstring Wide(const char *text) { return std::wstring(text, text + strlen(text)); }

TEST_F(VersionDetails, NumericVersionAndFileKind)
{
    UINT length;
    const VS_FIXEDFILEINFO *fixed = (const VS_FIXEDFILEINFO *)Query(L"\\", &length);
    ASSERT_NE(fixed, (const VS_FIXEDFILEINFO *)NULL);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // MAKELONG takes the low word first, so the minor number precedes the major: version 1.0 gives
    // 0x00010000.
    const DWORD high = MAKELONG(PELNO_VERSION_MINOR, PELNO_VERSION_MAJOR);
    const DWORD low = MAKELONG(PELNO_VERSION_BUILD, PELNO_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);
    EXPECT_EQ(fixed->dwFileOS, (DWORD)VOS_NT_WINDOWS32);
    EXPECT_EQ(fixed->dwFileType, (DWORD)VFT_APP);
    EXPECT_EQ(fixed->dwFileDateMS | fixed->dwFileDateLS, 0u) << "no build date: the file is reproducible";
}

TEST_F(VersionDetails, OneTranslationNeutralUnicode)
{
    UINT length;
    const WORD *translation = (const WORD *)Query(L"\\VarFileInfo\\Translation", &length);
    ASSERT_NE(translation, (const WORD *)NULL);
    // The length is in bytes, so 4 is exactly two WORDs.
    ASSERT_EQ(length, 4u) << "one language and code page pair";
    EXPECT_EQ(translation[0], 0x0000) << "language neutral";
    EXPECT_EQ(translation[1], 1200) << "Unicode";
}

TEST_F(VersionDetails, Strings)
{
    const struct { const wchar_t *name; std::wstring text; } expected[] = {
        {L"FileDescription", L"Pelno"},
        {L"ProductName", L"Pelno"},
        {L"FileVersion", Wide(PELNO_VERSION)},
        {L"ProductVersion", Wide(PELNO_VERSION)},
        {L"InternalName", L"Pelno"},
        {L"OriginalFilename", L"Pelno.exe"},
        // Nobody has given these.
        {L"CompanyName", L"(none)"},
        {L"LegalCopyright", L"(none)"},
        {L"LegalTrademarks", L"(none)"},
    };
    for (const auto &field : expected)
        EXPECT_EQ(String(field.name), field.text) << field.name;
}

TEST(VersionHeader, NumericVersionMatchesTheVersionText)
{
    // "1.0alfa" is version 1.0: the text begins with major.minor, and what
    // follows is no further digit.
    std::string text = PELNO_VERSION;
    std::string numeric = std::to_string(PELNO_VERSION_MAJOR) + "." + std::to_string(PELNO_VERSION_MINOR);
    ASSERT_EQ(text.compare(0, numeric.size(), numeric), 0) << text << " against " << numeric;
    // With numeric "1.0", the text "1.0alfa" passes because 'a' follows, while "1.01" passes the
    // prefix check above but fails here.
    EXPECT_TRUE(text.size() == numeric.size() || !isdigit((unsigned char)text[numeric.size()])) << text;
}

} // namespace
