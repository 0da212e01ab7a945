// The resources compiled into Pelno.exe, read back through the platform's
// resource API and checked byte by byte against what the program needs.
#include "pelno_app.h"
#include "resource.h"
#include "version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace {

// MAKELANGID puts the sublanguage above the low ten bits: Russian, 0x19, with the default
// sublanguage, 1, gives 0x0419. The neutral pair gives 0.
const WORD kRussian = MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
const WORD kNeutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// Undoes MAKEINTRESOURCEW. It holds for numeric types and names; for a string name it would yield
// the low 16 bits of a pointer.
WORD Id(LPCWSTR resource) { return (WORD)(ULONG_PTR)resource; }

class Resources : public ::testing::Test
{
protected:
    // Mapped as data, so the resources can be read without running any of Pelno's code. One
    // mapping serves the tests of a suite.
    static void SetUpTestSuite() { module = LoadLibraryExW(PelnoPath().c_str(), NULL, LOAD_LIBRARY_AS_DATAFILE); }
    static void TearDownTestSuite() { FreeLibrary(module); }
    // The suite's set-up does not check the load itself, so each test stops here if Pelno.exe
    // could not be mapped.
    void SetUp() override { ASSERT_NE(module, (HMODULE)NULL); }

    // The bytes of one resource in one language; empty if it is missing.
    static std::vector<BYTE> Data(LPCWSTR type, WORD id, WORD language)
    {
        HRSRC found = FindResourceExW(module, type, MAKEINTRESOURCEW(id), language);
        if (!found)
            return {};
        // LockResource gives a pointer into the mapped module and needs no matching release. The
        // bytes are copied, so callers own what they get.
        const BYTE *bytes = (const BYTE *)LockResource(LoadResource(module, found));
        return std::vector<BYTE>(bytes, bytes + SizeofResource(module, found));
    }

    static HMODULE module;
};
HMODULE Resources::module;

// Reads a resource's fields in order.
struct Reader
{
    // These point into the caller's vector, which must outlive the Reader and stay unchanged while
    // it is in use.
    const BYTE *begin, *at, *end;
    explicit Reader(const std::vector<BYTE> &data) : begin(data.data()), at(data.data()), end(data.data() + data.size()) {}

    // Reading exactly to the end is still fine; one byte beyond is not.
    bool Ok() const { return at <= end; }
    // Beyond the end it yields 0 but still advances, so an overrun is remembered: a Dword read
    // from three bytes leaves at one past end, and Ok() turns false. Parsers can therefore read a
    // run of fields and check once afterwards.
    BYTE Byte() { return at < end ? *at++ : (at++, 0); }
    // The low byte is read in a statement of its own, because the two calls within one expression
    // could run in either order. The bytes 19 04 give 0x0419.
    WORD Word() { WORD low = Byte(); return (WORD)(low | (Byte() << 8)); }
    DWORD Dword() { DWORD low = Word(); return low | ((DWORD)Word() << 16); }
    short Short() { return (short)Word(); }
    std::wstring String()
    {
        std::wstring text;
        // Ends at the terminator, which is consumed but not returned. Past the end Word() gives 0,
        // so an unterminated string ends the loop too.
        for (WORD c = Word(); c != 0 && Ok(); c = Word())
            text += (wchar_t)c;
        return text;
    }
    // A name or an ordinal, which reads as "#number".
    std::wstring NameOrOrdinal()
    {
        // A first word of 0xFFFF announces an ordinal in the next word: FF FF 80 00 reads as
        // "#128". An empty name is a single zero word and reads as an empty string.
        if (at + 1 < end && at[0] == 0xFF && at[1] == 0xFF)
        {
            Word();
            return L"#" + std::to_wstring(Word());
        }
        return String();
    }
    // Aligned by the offset from the start of the resource, not by the memory address: from offset
    // 70 it moves to 72.
    void AlignDword() { while ((at - begin) % 4) at++; }
};

// ---- What resources there are, and in which languages -------------------

static BOOL CALLBACK AddLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR set)
{
    ((std::set<WORD> *)set)->insert(language);
    return TRUE;
}

static BOOL CALLBACK AddName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR all)
{
    // Filled by the nested enumeration, which has finished when the call below returns, so the
    // address of a local is good enough.
    std::set<WORD> languages;
    EnumResourceLanguagesW(module, type, name, AddLanguage, (LONG_PTR)&languages);
    (*(std::map<std::pair<WORD, WORD>, std::set<WORD>> *)all)[{Id(type), Id(name)}] = languages;
    return TRUE;
}

static BOOL CALLBACK AddType(HMODULE module, LPWSTR type, LONG_PTR all)
{
    // The caller's map travels down as the last argument, through AddName, which fills in one
    // entry for each type and name.
    EnumResourceNamesW(module, type, AddName, all);
    return TRUE;
}

TEST_F(Resources, ExactlyTheseResourcesInTheseLanguages)
{
    std::map<std::pair<WORD, WORD>, std::set<WORD>> all;
    EnumResourceTypesW(module, AddType, (LONG_PTR)&all);

    // Keyed by type and number, with the set of languages as value. Comparing whole maps catches
    // an extra resource or language as well as a missing one. Strings are stored in blocks of 16,
    // numbered from 1, so an identifier of 103 would lie in block 103 / 16 + 1 = 7.
    std::map<std::pair<WORD, WORD>, std::set<WORD>> expected = {
        {{Id(RT_DIALOG), IDD_MAIN}, {kNeutral}},
        {{Id(RT_DIALOG), IDD_ABOUT}, {kRussian}},
        {{Id(RT_STRING), IDS_TITLE / 16 + 1}, {kRussian}},
        {{Id(RT_MENU), IDR_MAIN}, {kRussian}},
        {{Id(RT_ACCELERATOR), IDR_MAIN}, {kRussian}},
        {{Id(RT_GROUP_ICON), IDI_MAIN}, {kRussian}},
        {{Id(RT_GROUP_ICON), IDI_MAIN_SMALL}, {kRussian}},
        {{Id(RT_VERSION), VS_VERSION_INFO}, {kNeutral}},
    };
    // The icon images, each in Russian, whatever numbers they were given.
    for (auto &entry : all)
        if (entry.first.first == Id(RT_ICON))
            expected[entry.first] = {kRussian};
    EXPECT_EQ(all, expected);
}

// ---- String table, menu, accelerators --------------------------------

TEST_F(Resources, StringTable)
{
    std::vector<BYTE> block = Data(RT_STRING, IDS_TITLE / 16 + 1, kRussian);
    ASSERT_FALSE(block.empty());
    Reader reader(block);
    std::map<int, std::wstring> strings;
    // A block holds 16 entries, each a length and then that many characters without a terminator.
    // Unused entries have length 0 and must still be read, or the later ones would be taken from
    // the wrong place.
    for (int i = 0; i < 16; i++)
    {
        WORD length = reader.Word();
        std::wstring text;
        for (WORD c = 0; c < length; c++)
            text += (wchar_t)reader.Word();
        // The block's first identifier plus the position: entry 7 of the block that starts at 96
        // is string 103.
        if (length)
            strings[(IDS_TITLE / 16) * 16 + i] = text;
    }
    ASSERT_TRUE(reader.Ok());
    // Both strings are expected in the one block read here, and no others beside them.
    EXPECT_EQ(strings, (std::map<int, std::wstring>{{IDS_TITLE, L"Pelno"}, {IDR_MAIN, L"PELNO"}}));
}

// Turns one level of a menu into lines of text, calling itself for each popup with a deeper
// indent. The reader is shared, so after the inner call it stands at the item that follows the
// popup.
void ReadMenuItems(Reader &reader, const std::wstring &indent, std::vector<std::wstring> &out)
{
    for (;;)
    {
        WORD flags = reader.Word();
        std::wstring line = indent;
        // A popup stores no identifier: its text comes straight after the flags and its items
        // after that. An ordinary item has its identifier in between.
        if (flags & MF_POPUP)
        {
            line += L"popup " + reader.String();
            out.push_back(line);
            ReadMenuItems(reader, indent + L"  ", out);
        }
        else
        {
            line += L"item " + std::to_wstring(reader.Word());
            line += L" " + reader.String();
            out.push_back(line);
        }
        // Any further flag, such as a greyed or checked item, adds a line of its own and so fails
        // the comparison with the expected list.
        if (flags & ~(MF_POPUP | MF_END))
            out.push_back(L"unexpected flags " + std::to_wstring(flags));
        // MF_END marks the last entry of a level. The check on Ok() is needed for truncated data:
        // words beyond the end read as 0, so MF_END would not turn up and the loop would not stop.
        if ((flags & MF_END) || !reader.Ok())
            return;
    }
}

TEST_F(Resources, Menu)
{
    std::vector<BYTE> menu = Data(RT_MENU, IDR_MAIN, kRussian);
    ASSERT_FALSE(menu.empty());
    Reader reader(menu);
    EXPECT_EQ(reader.Word(), 0) << "version";
    EXPECT_EQ(reader.Word(), 0) << "header size";
    std::vector<std::wstring> items;
    ReadMenuItems(reader, L"", items);
    EXPECT_EQ(items, (std::vector<std::wstring>{
                         L"popup &File",
                         L"  item " + std::to_wstring(IDM_FILE_EXIT) + L" E&xit",
                         L"popup &Help",
                         L"  item " + std::to_wstring(IDM_HELP_ABOUT) + L" &About ...",
                     }));
    // The last item must end exactly where the resource does, with nothing left over.
    EXPECT_EQ(reader.at, reader.end);
}

TEST_F(Resources, AcceleratorsAreAltCharacterKeys)
{
    std::vector<BYTE> table = Data(RT_ACCELERATOR, IDR_MAIN, kRussian);
    // An entry is four words, 8 bytes, so two entries make 16. Fatal, since the loop below counts
    // on both being there.
    ASSERT_EQ(table.size(), 16u) << "two entries";
    Reader reader(table);
    // FALT without FVIRTKEY makes the key a character code. The 0x80 marks the last entry of the
    // table.
    const struct { WORD flags; WORD key; } expected[] = {{FALT, '?'}, {FALT | 0x80, '/'}};
    for (const auto &entry : expected)
    {
        EXPECT_EQ(reader.Word(), entry.flags) << "Alt, a character (not a virtual key)";
        EXPECT_EQ(reader.Word(), entry.key);
        EXPECT_EQ(reader.Word(), IDM_HELP_ABOUT);
        // The fourth word of an entry is padding; it is skipped without a check to reach the next
        // entry.
        reader.Word();
    }
}

// ---- Dialog templates ----------------------------------------------------

struct Control
{
    std::wstring className; // "BUTTON" or "STATIC", from an atom or a name
    int id;
    std::wstring text;      // "#107": the icon
    short x, y, cx, cy;
    DWORD style;
};

struct Dialog
{
    DWORD style, exStyle;
    short x, y, cx, cy;
    std::wstring menu, windowClass, caption;
    WORD pointSize, weight;
    BYTE italic, charset;
    std::wstring font;
    std::vector<Control> controls;
};

// Lets whole vectors of controls be compared, position by position. A field added to Control has
// to be added here too, or a difference in it goes unseen.
bool operator==(const Control &a, const Control &b)
{
    return a.className == b.className && a.id == b.id && a.text == b.text && a.x == b.x && a.y == b.y &&
           a.cx == b.cx && a.cy == b.cy && a.style == b.style;
}

// Used by the test framework to print controls when a comparison fails. Characters are narrowed
// one by one, which suits the plain ASCII expected here.
std::ostream &operator<<(std::ostream &out, const Control &c)
{
    std::string cls(c.className.begin(), c.className.end()), text(c.text.begin(), c.text.end());
    // The hex setting stays on a stream, so it is switched back for the numbers that follow.
    return out << cls << " id " << c.id << " '" << text << "' " << c.x << "," << c.y << " " << c.cx << "x" << c.cy
               << " style 0x" << std::hex << c.style << std::dec;
}

// Brings both spellings of a class to one form. The predefined atoms are 0x80 (128) for a button
// and 0x82 (130) for a static; a name such as "Button" is put in capitals. An atom other than
// these two stays as it is, for example "#133".
std::wstring ControlClass(std::wstring name)
{
    if (name == L"#128")
        return L"BUTTON";
    if (name == L"#130")
        return L"STATIC";
    for (wchar_t &c : name)
        c = towupper(c);
    return name;
}

// Reads an extended dialog template from front to back. Its fields have no fixed offsets after the
// first string, so the order of the reads is the format and none can be moved or left out.
Dialog ParseDialog(const std::vector<BYTE> &data)
{
    Reader reader(data);
    Dialog dialog;
    EXPECT_EQ(reader.Word(), 1) << "extended template version";
    EXPECT_EQ(reader.Word(), 0xFFFF) << "extended template signature";
    EXPECT_EQ(reader.Dword(), 0u) << "help id";
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    WORD count = reader.Word();
    dialog.x = reader.Short();
    dialog.y = reader.Short();
    dialog.cx = reader.Short();
    dialog.cy = reader.Short();
    dialog.menu = reader.NameOrOrdinal();
    dialog.windowClass = reader.NameOrOrdinal();
    dialog.caption = reader.String();
    // The font fields are present because the template has DS_SETFONT, which both tests expect in
    // the style. Without that flag the controls would follow here directly.
    dialog.pointSize = reader.Word();
    dialog.weight = reader.Word();
    dialog.italic = reader.Byte();
    dialog.charset = reader.Byte();
    dialog.font = reader.String();
    // Stops at an overrun as well, so a wrong count cannot run on through zeros.
    for (WORD i = 0; i < count && reader.Ok(); i++)
    {
        // Each control starts on a four-byte boundary, and the strings before it can end in
        // between.
        reader.AlignDword();
        Control control;
        EXPECT_EQ(reader.Dword(), 0u) << "control help id";
        EXPECT_EQ(reader.Dword(), 0u) << "control extended style";
        control.style = reader.Dword();
        control.x = reader.Short();
        control.y = reader.Short();
        control.cx = reader.Short();
        control.cy = reader.Short();
        // The extended format keeps 32 bits for the identifier, so 0xFFFFFFFF becomes -1 and
        // compares equal to IDC_STATIC.
        control.id = (int)reader.Dword();
        control.className = ControlClass(reader.NameOrOrdinal());
        control.text = reader.NameOrOrdinal();
        // With no creation data the next control follows directly; any other length would mean
        // bytes to skip.
        EXPECT_EQ(reader.Word(), 0) << "no creation data";
        dialog.controls.push_back(control);
    }
    EXPECT_TRUE(reader.Ok());
    return dialog;
}

const DWORD kChild = WS_CHILD | WS_VISIBLE;

// Everything of a template but its controls.
void ExpectHeader(const Dialog &actual, const Dialog &expected)
{
    // Compared field by field, so that a failure names the field. The controls are left to the
    // caller, which passes an empty list for them.
    EXPECT_EQ(actual.style, expected.style);
    EXPECT_EQ(actual.exStyle, expected.exStyle);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.cy, expected.cy);
    EXPECT_EQ(actual.menu, expected.menu);
    EXPECT_EQ(actual.windowClass, expected.windowClass);
    EXPECT_EQ(actual.caption, expected.caption);
    EXPECT_EQ(actual.pointSize, expected.pointSize);
    EXPECT_EQ(actual.weight, expected.weight);
    EXPECT_EQ(actual.italic, expected.italic);
    EXPECT_EQ(actual.charset, expected.charset) << "character set";
    EXPECT_EQ(actual.font, expected.font);
}

TEST_F(Resources, MainDialogTemplate)
{
    std::vector<BYTE> data = Data(RT_DIALOG, IDD_MAIN, kNeutral);
    ASSERT_FALSE(data.empty());
    Dialog dialog = ParseDialog(data);
    // The raw number pins the value apart from the constants: 0x00C00000 + 0x00080000 + 0x00020000
    // for caption, system menu and minimize box, and 0x0800 + 0x40 + 0x08 + 0x04 for the four
    // dialog styles.
    EXPECT_EQ(dialog.style, 0x00CA084Cu);
    ExpectHeader(dialog, {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_CENTER | DS_SETFONT | DS_FIXEDSYS | DS_3DLOOK,
                          WS_EX_APPWINDOW, 0, 0, 220, 101, L"#" + std::to_wstring(IDR_MAIN), L"", L"Pelno",
                          8, 0, 0, 0, L"MS Shell Dlg", {}});

    const std::wstring icon = L"#" + std::to_wstring(IDI_MAIN);
    const DWORD roll = kChild | WS_TABSTOP | BS_FLAT;
    std::vector<Control> expected = {
        {L"STATIC", IDC_STATIC, L"", 15, 56, 192, 15, kChild | WS_BORDER | SS_CENTER},
        {L"BUTTON", IDCLOSE, L"Close", 157, 76, 50, 14, kChild | WS_TABSTOP},
        {L"BUTTON", IDC_ROLL_1D6, L"1D6", 15, 32, 33, 14, roll},
        {L"BUTTON", IDC_ROLL_2D6, L"2D6", 54, 32, 33, 14, roll},
        {L"BUTTON", IDC_ROLL_3D6, L"3D6", 93, 32, 33, 14, roll},
        {L"BUTTON", IDC_ROLL_4D6, L"4D6", 133, 32, 33, 14, roll},
        {L"BUTTON", IDC_ROLL_5D6, L"5D6", 173, 32, 33, 14, roll},
        {L"STATIC", IDCANCEL, icon, 7, 7, 20, 20, kChild | SS_ICON},
    };
    // The order counts: a dialog creates its controls in template order, and Tab follows it.
    EXPECT_EQ(dialog.controls, expected);
}

TEST_F(Resources, AboutBoxTemplate)
{
    std::vector<BYTE> data = Data(RT_DIALOG, IDD_ABOUT, kRussian);
    ASSERT_FALSE(data.empty());
    Dialog dialog = ParseDialog(data);
    // Caption and system menu give 0x00C80000; the modal frame, 0x80, and the font flag, 0x40,
    // give the 0xC0.
    EXPECT_EQ(dialog.style, 0x00C800C0u);
    ExpectHeader(dialog, {WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 22, 17, 230, 75, L"", L"", L"About",
                          8, 0, 0, 0, L"System", {}});

    // Fatal, as the next line takes the third control by index.
    ASSERT_EQ(dialog.controls.size(), 4u);
    // This text may be anything but empty. It is copied into the expected list, so the control's
    // place, size and style are still checked there.
    std::wstring second = dialog.controls[2].text; // the implementer's line
    EXPECT_FALSE(second.empty());
    std::vector<Control> expected = {
        {L"STATIC", IDCANCEL, L"#" + std::to_wstring(IDI_MAIN), 14, 9, 20, 20, kChild | SS_ICON},
        {L"STATIC", IDC_STATIC, L"Pelno Version " PELNO_VERSION, 49, 10, 119, 8, kChild | WS_GROUP | SS_NOPREFIX},
        {L"STATIC", IDC_STATIC, second, 49, 20, 119, 8, kChild | WS_GROUP},
        {L"BUTTON", IDOK, L"OK", 74, 47, 78, 21, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
    };
    EXPECT_EQ(dialog.controls, expected);
}

// ---- Icons -----------------------------------------------------------

struct IconImage
{
    int size, bits;
    bool operator==(const IconImage &o) const { return size == o.size && bits == o.bits; }
};

std::ostream &operator<<(std::ostream &out, const IconImage &i) { return out << i.size << "px " << i.bits << "bpp"; }

// In the order of the group's entries. The comparison of vectors depends on that order, not just
// on which images exist.
const std::vector<IconImage> kIconImages = {
    {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {48, 32}, {32, 24}, {16, 32},
};

// Takes the loaded module and Data from Resources and the group's number from the parameter
// interface, so each TEST_P below runs once per icon group.
class Icons : public Resources, public ::testing::WithParamInterface<WORD> {};

TEST_P(Icons, CarryTheEightImages)
{
    std::vector<BYTE> group = Data(RT_GROUP_ICON, GetParam(), kRussian);
    ASSERT_FALSE(group.empty());
    Reader reader(group);
    EXPECT_EQ(reader.Word(), 0);
    EXPECT_EQ(reader.Word(), 1) << "an icon, not a cursor";
    WORD count = reader.Word();
    std::vector<IconImage> images;
    for (WORD i = 0; i < count && reader.Ok(); i++)
    {
        IconImage image;
        image.size = reader.Byte();
        EXPECT_EQ(reader.Byte(), image.size) << "square";
        // The colour count goes with the depth: 16 for a 4-bit image and 0 for the deeper ones.
        BYTE colours = reader.Byte();
        reader.Byte();
        EXPECT_EQ(reader.Word(), 1) << "planes";
        image.bits = reader.Word();
        EXPECT_EQ(colours, image.bits == 4 ? 16 : 0);
        DWORD bytes = reader.Dword();
        // In a resource the entry ends with the number of an RT_ICON resource, where a .ico file
        // has a four-byte offset. The entry is thus 14 bytes long, not 16.
        WORD id = reader.Word();
        images.push_back(image);

        // The image itself: a bitmap of the size and depth the group names,
        // with colour and mask (twice the height), in the right length.
        SCOPED_TRACE(image.size);
        std::vector<BYTE> data = Data(RT_ICON, id, kRussian);
        ASSERT_EQ(data.size(), bytes);
        const BITMAPINFOHEADER *header = (const BITMAPINFOHEADER *)data.data();
        EXPECT_EQ(header->biWidth, image.size);
        EXPECT_EQ(header->biHeight, 2 * image.size);
        EXPECT_EQ(header->biBitCount, image.bits);
        // Up to 8 bits there is a colour table with four bytes per colour: 64 bytes at 4 bits,
        // 1024 at 8. The deeper images have none.
        int palette = image.bits <= 8 ? (1 << image.bits) * 4 : 0;
        // Rows are padded to whole groups of 32 bits. At 48 pixels and 8 bits a colour row takes
        // 48 bytes and a mask row, one bit per pixel, 8, so the image below must have 40 + 1024 +
        // (48 + 8) * 48 = 3752 bytes.
        int colourRow = (image.size * image.bits + 31) / 32 * 4, maskRow = (image.size + 31) / 32 * 4;
        EXPECT_EQ(data.size(), sizeof(BITMAPINFOHEADER) + palette + (colourRow + maskRow) * image.size);

        if (image.bits == 32)
        {
            // A real alpha channel: opaque, clear and partly clear pixels.
            std::set<int> kinds;
            for (int p = 0; p < image.size * image.size; p++)
            {
                // With 32 bits there is no colour table, so the pixels follow the header directly,
                // and alpha is the fourth byte of each.
                BYTE alpha = data[sizeof(BITMAPINFOHEADER) + 4 * p + 3];
                // 0 stands for clear, 1 for partly clear and 2 for opaque; the set must end up
                // with the three of them.
                kinds.insert(alpha == 0 ? 0 : alpha == 255 ? 2 : 1);
            }
            EXPECT_EQ(kinds, (std::set<int>{0, 1, 2}));
        }
        HICON handle = CreateIconFromResourceEx(data.data(), (DWORD)data.size(), TRUE, 0x00030000,
                                                image.size, image.size, 0);
        EXPECT_NE(handle, (HICON)NULL) << "the system can make an icon of it";
        DestroyIcon(handle);
    }
    EXPECT_EQ(images, kIconImages);
}

// The image numbers that a group names, in its order.
std::vector<WORD> ImageIds(const std::vector<BYTE> &group)
{
    std::vector<WORD> ids;
    Reader reader(group);
    reader.Word();
    reader.Word();
    WORD count = reader.Word();
    for (WORD i = 0; i < count; i++)
    {
        // Skips the 12 descriptive bytes of the 14-byte entry, leaving the image number.
        reader.at += 12;
        WORD id = reader.Word();
        // Checked before the number is kept, so a truncated group does not add a made-up 0 to the
        // list.
        if (!reader.Ok())
            break;
        ids.push_back(id);
    }
    return ids;
}

// The size, in pixels, of the image of that number; 0 if it is missing.
LONG ImageSize(const std::vector<BYTE> &image)
{
    return image.size() >= sizeof(BITMAPINFOHEADER) ? ((const BITMAPINFOHEADER *)image.data())->biWidth : 0;
}

TEST_P(Icons, LetTheSystemFindEachSize)
{
    // As LoadIconW and the class's small icon find theirs.
    std::vector<BYTE> group = Data(RT_GROUP_ICON, GetParam(), kRussian);
    // Fatal, since the lookup below gets a bare pointer without a length.
    ASSERT_FALSE(group.empty());
    for (int size : {16, 32, 48})
    {
        // Returns the number of an image, not its position. If no such image is stored, Data is
        // empty, ImageSize gives 0 and the comparison fails.
        int id = LookupIconIdFromDirectoryEx(group.data(), TRUE, size, size, LR_DEFAULTCOLOR);
        EXPECT_EQ(ImageSize(Data(RT_ICON, (WORD)id, kRussian)), size) << "the image the system picks for "
                                                                        << size << " pixels, number " << id;
    }
}

// Applies to the TEST_P cases of Icons wherever they stand, including the one that follows further
// down.
INSTANTIATE_TEST_SUITE_P(Groups, Icons, ::testing::Values(IDI_MAIN, IDI_MAIN_SMALL));

// ---- The icon's images, each stored once ------------------------------

TEST_F(Resources, BothIconGroupsNameTheSameImages)
{
    std::vector<WORD> main = ImageIds(Data(RT_GROUP_ICON, IDI_MAIN, kRussian));
    std::vector<WORD> small = ImageIds(Data(RT_GROUP_ICON, IDI_MAIN_SMALL, kRussian));
    // Without this, two groups that were both missing would give two empty lists and pass as
    // equal.
    EXPECT_EQ(main.size(), kIconImages.size());
    EXPECT_EQ(small, main) << "the image numbers of IDI_MAIN_SMALL, and of IDI_MAIN";
}

static BOOL CALLBACK AddId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ids)
{
    ((std::set<WORD> *)ids)->insert(Id(name));
    return TRUE;
}

TEST_F(Resources, EveryIconImageIsStoredOnce)
{
    std::set<WORD> stored, named;
    EnumResourceNamesW(module, RT_ICON, AddId, (LONG_PTR)&stored);
    for (WORD group : {IDI_MAIN, IDI_MAIN_SMALL})
    {
        std::vector<WORD> ids = ImageIds(Data(RT_GROUP_ICON, group, kRussian));
        named.insert(ids.begin(), ids.end());
        // A set drops repeats, so it is smaller than the list exactly when the group names a
        // number twice.
        EXPECT_EQ(std::set<WORD>(ids.begin(), ids.end()).size(), ids.size())
            << "group " << group << " names an image twice: " << ::testing::PrintToString(ids);
    }
    // Works in both directions: an image that no group names fails, and so does a group naming an
    // image that is not stored.
    EXPECT_EQ(stored, named) << "the images stored, and the images the groups name";

    // Keyed by the image's bytes, so identical images stored under different numbers gather in one
    // entry. A list with more than one number is a set of copies.
    std::map<std::vector<BYTE>, std::vector<WORD>> numbersOf;
    for (WORD id : stored)
        numbersOf[Data(RT_ICON, id, kRussian)].push_back(id);
    std::vector<std::vector<WORD>> copies;
    for (const auto &image : numbersOf)
        if (image.second.size() > 1)
            copies.push_back(image.second);
    // The map is ordered by image bytes; sorting puts the message in order of the numbers instead.
    std::sort(copies.begin(), copies.end());
    EXPECT_TRUE(copies.empty()) << "the same bytes stored under the numbers " << ::testing::PrintToString(copies);
}

// The icon as make_icon draws it: res/pelno.ico, which icon_is_generated
// checks against make_icon, copied beside this program by the build. For
// each image, the 12 bytes that describe it in the directory (all but its
// place in the file), and its bytes.
struct DrawnImage
{
    std::vector<BYTE> described, bytes;
};

std::vector<DrawnImage> DrawnImages()
{
    // Binary mode, because text mode on Windows would alter line-end bytes and could stop early at
    // byte 0x1A.
    std::ifstream in(BesideTestProgram(L"pelno.ico").c_str(), std::ios::binary);
    std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reader reader(file);
    // The file must start with 0 and then 1, the mark of an icon. A file that cannot be opened
    // reads as empty, yields 0 for the second word and ends here with no images.
    if (reader.Word() != 0 || reader.Word() != 1)
        return {};
    std::vector<DrawnImage> images(reader.Word());
    for (DrawnImage &image : images)
    {
        // Remembered before the reader moves on. A file entry has 16 bytes: eight of description,
        // then the length and the offset.
        const BYTE *entry = reader.at;
        reader.at += 8;
        DWORD length = reader.Dword(), offset = reader.Dword();
        // Written as a subtraction because offset + length could wrap around in 32 bits. The
        // offset is tested first, so the subtraction cannot go below zero.
        if (!reader.Ok() || offset > file.size() || length > file.size() - offset)
            return {};
        // The length is among the 12 bytes; the offset after them has no counterpart in a
        // resource.
        image.described.assign(entry, entry + 12);
        image.bytes.assign(file.begin() + offset, file.begin() + offset + length);
    }
    return images;
}

// Where two images differ, as one line; empty if they are the same.
std::string Difference(const std::vector<BYTE> &stored, const std::vector<BYTE> &drawn)
{
    if (stored == drawn)
        return "";
    size_t at = 0;
    // If one image is just the start of the other, at stops at the shorter length, and the message
    // shows -1 for the side that has no byte there.
    while (at < stored.size() && at < drawn.size() && stored[at] == drawn[at])
        at++;
    char line[160];
    std::snprintf(line, sizeof(line), "%u bytes stored, %u drawn; first difference at byte %u: %d stored, %d drawn",
                  (unsigned)stored.size(), (unsigned)drawn.size(), (unsigned)at,
                  at < stored.size() ? stored[at] : -1, at < drawn.size() ? drawn[at] : -1);
    return line;
}

TEST_P(Icons, AreTheImagesMakeIconDraws)
{
    std::vector<DrawnImage> drawn = DrawnImages();
    // Fatal, as is the check of ids below: the loop indexes drawn by the position of the image in
    // the group.
    ASSERT_EQ(drawn.size(), kIconImages.size()) << "the images of pelno.ico beside the test program";
    std::vector<BYTE> group = Data(RT_GROUP_ICON, GetParam(), kRussian);
    std::vector<WORD> ids = ImageIds(group);
    ASSERT_EQ(ids.size(), drawn.size());
    for (size_t i = 0; i < ids.size(); i++)
    {
        SCOPED_TRACE("image " + std::to_string(i + 1) + " of pelno.ico, number " + std::to_string(ids[i]));
        // Six bytes of header, then 14 per entry: the third image, i = 2, is described from byte
        // 34. The 12 bytes compared leave out the image number at the end of the entry.
        const BYTE *described = group.data() + 6 + 14 * i;
        EXPECT_EQ(std::vector<BYTE>(described, described + 12), drawn[i].described) << "its description in the group";
        EXPECT_EQ(Difference(Data(RT_ICON, ids[i], kRussian), drawn[i].bytes), "");
    }
}

} // namespace
