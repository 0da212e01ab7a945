// Draws Pelno's icon, the generic application window: a dark frame, a blue
// title bar with three caption buttons, a white client area. Writes the
// eight images of pelno.ico: 32 and 16 pixels in 16 colours; 48, 32 and 16
// in 256 colours; 48 with alpha, 32 in 24-bit colour, 16 with alpha.
//
//   make_icon OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Rgba
{
    uint8_t r, g, b, a;
};

// Compares alpha too, so a clear pixel and an opaque black one differ although their colour bytes
// are equal.
bool operator==(Rgba x, Rgba y)
{
    return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

const Rgba kClear = {0, 0, 0, 0};
// Translucent black: its alpha is neither 0 nor 0xFF, so Encode keeps it out of the mask and
// stores it only in the 32-bit image.
const Rgba kShadow = {0, 0, 0, 0x48};
const Rgba kFrame = {0x40, 0x40, 0x40, 0xFF};
const Rgba kClient = {0xFF, 0xFF, 0xFF, 0xFF};
const Rgba kButtonFace = {0xC0, 0xC0, 0xC0, 0xFF};
const Rgba kButtonEdge = {0x80, 0x80, 0x80, 0xFF};
const Rgba kGlyph = {0x00, 0x00, 0x00, 0xFF};
const Rgba kTitleLeft = {0x00, 0x28, 0x98, 0xFF};
const Rgba kTitleRight = {0x48, 0x8C, 0xE0, 0xFF};

// The 16 colours of the standard palette.
const Rgba kPalette16[16] = {
    {0x00, 0x00, 0x00, 0xFF}, {0x80, 0x00, 0x00, 0xFF}, {0x00, 0x80, 0x00, 0xFF}, {0x80, 0x80, 0x00, 0xFF},
    {0x00, 0x00, 0x80, 0xFF}, {0x80, 0x00, 0x80, 0xFF}, {0x00, 0x80, 0x80, 0xFF}, {0xC0, 0xC0, 0xC0, 0xFF},
    {0x80, 0x80, 0x80, 0xFF}, {0xFF, 0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00, 0xFF}, {0xFF, 0xFF, 0x00, 0xFF},
    {0x00, 0x00, 0xFF, 0xFF}, {0xFF, 0x00, 0xFF, 0xFF}, {0x00, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF},
};

struct Image
{
    int size;
    std::vector<Rgba> pixels;

    // Starts fully transparent, so whatever Draw leaves unpainted ends up masked out. Neither at
    // nor Fill checks bounds; callers keep within 0 .. size-1.
    explicit Image(int s) : size(s), pixels(s * s, kClear) {}
    Rgba &at(int x, int y) { return pixels[y * size + x]; }
    void Fill(int x0, int y0, int x1, int y1, Rgba colour) // x1, y1 exclusive
    {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                at(x, y) = colour;
    }
};

// Step 0 gives a and step == steps gives b exactly. The subtraction is done in int, so a falling
// channel works too; steps must not be 0.
Rgba Blend(Rgba a, Rgba b, int step, int steps)
{
    auto mix = [&](uint8_t p, uint8_t q) { return (uint8_t)(p + (q - p) * step / steps); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 0xFF};
}

// One caption button: face, edge, and at 5 pixels or more a glyph
// (0 minimise, 1 maximise, 2 close).
void DrawButton(Image &image, int x0, int y0, int side, int glyph)
{
    image.Fill(x0, y0, x0 + side, y0 + side, kButtonFace);
    if (side < 4)
        return;
    image.Fill(x0, y0 + side - 1, x0 + side, y0 + side, kButtonEdge);
    image.Fill(x0 + side - 1, y0, x0 + side, y0 + side, kButtonEdge);
    if (side < 5)
        return;
    // Fill takes hi and bottom as exclusive, so the glyph covers lo .. hi-1: a side of 10 has
    // inset 2 and uses columns 2 .. 6 of the button.
    int inset = side / 4, lo = x0 + inset, hi = x0 + side - 1 - inset; // glyph box, inclusive
    int top = y0 + inset, bottom = y0 + side - 1 - inset;
    if (glyph == 0)
        image.Fill(lo, bottom - 1, hi, bottom, kGlyph);
    else if (glyph == 1)
    {
        image.Fill(lo, top, hi, top + 1 + side / 8, kGlyph);
        image.Fill(lo, bottom - 1, hi, bottom, kGlyph);
        image.Fill(lo, top, lo + 1, bottom, kGlyph);
        image.Fill(hi - 1, top, hi, bottom, kGlyph);
    }
    else
    {
        // Draws both diagonals at once, scaling i to the glyph's height. From side 5 up the span
        // is at least 1, so the division holds.
        int span = hi - lo - 1;
        for (int i = 0; i <= span; i++)
        {
            image.at(lo + i, top + i * (bottom - 1 - top) / span) = kGlyph;
            image.at(hi - 1 - i, top + i * (bottom - 1 - top) / span) = kGlyph;
        }
    }
}

// The picture at one size and depth: a shadow only where alpha can show
// it, and in 16 colours a plain navy title bar instead of the gradient.
Image Draw(int size, int bits)
{
    bool shadow = bits == 32, gradient = bits > 4;
    Image image(size);
    // All measures scale from a sixteenth of the size: 1, 2 or 3 pixels for 16, 32 and 48. The u
    // pixels kept free at the right and below leave room for the shifted shadow.
    int u = size / 16;
    int left = 0, top = u, right = size - u, bottom = size - 2 * u; // exclusive right, bottom
    int title = 4 * u;

    // Painted before the frame, which covers all but a strip u pixels wide along the right and
    // bottom.
    if (shadow)
        image.Fill(left + u, top + u, right + u, bottom + u, kShadow);
    image.Fill(left, top, right, bottom, kFrame);
    image.Fill(left + 1, top + 1 + title, right - 1, bottom - 1, kClient);
    // The last column is right - 2, so its step equals right - left - 3 and the gradient ends
    // exactly on kTitleRight.
    for (int x = left + 1; x < right - 1; x++)
        for (int y = top + 1; y < top + 1 + title; y++)
            image.at(x, y) = gradient ? Blend(kTitleLeft, kTitleRight, x - left - 1, right - left - 3)
                                      : kPalette16[4];

    // Buttons run from right to left, close first. At size 48 the side is 10 and they start at x =
    // 33, 21 and 9; at size 16 the side is 2, which leaves plain faces.
    int side = title - 2, gap = size >= 48 ? 2 : 1;
    int x = right - 2 - side;
    for (int glyph = 2; glyph >= 0; glyph--, x -= side + gap)
        DrawButton(image, x, top + 2, side, glyph);
    return image;
}

// Squared distance in RGB without alpha; it is only compared, so no root is needed.
int Distance(Rgba a, Rgba b)
{
    int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return dr * dr + dg * dg + db * db;
}

// A tie keeps the lowest index, so the black padding of Palette256 is never chosen over entry 0.
// The palette must not be empty.
int Nearest(const std::vector<Rgba> &palette, Rgba colour)
{
    int best = 0;
    for (int i = 1; i < (int)palette.size(); i++)
        if (Distance(palette[i], colour) < Distance(palette[best], colour))
            best = i;
    return best;
}

// The 256-colour palette: the standard 16, then the picture's own colours.
std::vector<Rgba> Palette256(const Image &image)
{
    std::vector<Rgba> palette(kPalette16, kPalette16 + 16);
    for (Rgba p : image.pixels)
    {
        if (p.a != 0xFF)
            continue;
        bool known = false;
        for (Rgba q : palette)
            known = known || q == p;
        if (!known && palette.size() < 256)
            palette.push_back(p);
    }
    // Padded to all 256 entries because the header that Encode writes gives no colour count, which
    // means a full table for the depth.
    palette.resize(256, Rgba{0, 0, 0, 0xFF});
    return palette;
}

// Low byte first, as the icon format requires; bits above the sixteenth are dropped.
void Put16(std::vector<uint8_t> &out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void Put32(std::vector<uint8_t> &out, unsigned v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Rows are padded to whole 32-bit units: a 48-pixel mask row needs 6 bytes but takes 8.
int RowBytes(int size, int bits)
{
    return (size * bits + 31) / 32 * 4;
}

// One image as the icon file stores it: a bitmap header of twice the
// height, the palette, the colour rows and the mask rows, bottom-up.
std::vector<uint8_t> Encode(int size, int bits)
{
    Image image = Draw(size, bits);
    std::vector<Rgba> palette;
    if (bits == 4)
        palette.assign(kPalette16, kPalette16 + 16);
    else if (bits == 8)
        palette = Palette256(image);

    int colourRow = RowBytes(size, bits), maskRow = RowBytes(size, 1);
    std::vector<uint8_t> out;
    Put32(out, 40);
    Put32(out, size);
    // The doubled height counts the colour rows and the mask rows stacked in one bitmap.
    Put32(out, size * 2);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, (colourRow + maskRow) * size);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    // Entries are stored blue first with a zero fourth byte. At 24 and 32 bits the palette is
    // empty and nothing is written.
    for (Rgba p : palette)
    {
        out.push_back(p.b);
        out.push_back(p.g);
        out.push_back(p.r);
        out.push_back(0);
    }

    for (int y = size - 1; y >= 0; y--)
    {
        // Zeroed first, so padding and transparent pixels stay 0; where the mask bit is set, a
        // black pixel lets the background through unchanged.
        std::vector<uint8_t> row(colourRow, 0);
        for (int x = 0; x < size; x++)
        {
            Rgba p = image.at(x, y);
            bool opaque = p.a == 0xFF;
            if (bits == 32)
            {
                row[4 * x] = p.b;
                row[4 * x + 1] = p.g;
                row[4 * x + 2] = p.r;
                row[4 * x + 3] = p.a;
            }
            else if (bits == 24 && opaque)
            {
                row[3 * x] = p.b;
                row[3 * x + 1] = p.g;
                row[3 * x + 2] = p.r;
            }
            else if (bits == 8 && opaque)
                row[x] = (uint8_t)Nearest(palette, p);
            else if (bits == 4 && opaque)
                row[x / 2] |= (uint8_t)(Nearest(palette, p) << (x % 2 ? 0 : 4));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (int y = size - 1; y >= 0; y--)
    {
        // A set bit means transparent, leftmost pixel in the highest bit: x = 10 sets 0x20 in byte
        // 1. Shadow pixels have some alpha, so their bits stay clear.
        std::vector<uint8_t> row(maskRow, 0);
        for (int x = 0; x < size; x++)
            if (image.at(x, y).a == 0)
                row[x / 8] |= (uint8_t)(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_icon OUTPUT.ico\n");
        return 2;
    }

    const struct { int size, bits; } kImages[] = {
        {32, 4}, {16, 4}, {48, 8}, {32, 8}, {16, 8}, {48, 32}, {32, 24}, {16, 32},
    };
    const int count = sizeof(kImages) / sizeof(kImages[0]);

    // Directory and images grow in separate buffers, since every directory entry precedes the
    // first image; they are joined at the end.
    std::vector<uint8_t> file, images;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, count);
    // The first image follows the 6-byte header and eight 16-byte entries, at 134. It takes 40 +
    // 64 + 20 * 32 = 744 bytes, so the second starts at 878.
    unsigned offset = 6 + 16 * count;
    for (const auto &entry : kImages)
    {
        std::vector<uint8_t> image = Encode(entry.size, entry.bits);
        file.push_back((uint8_t)entry.size);
        file.push_back((uint8_t)entry.size);
        // The colour count is a single byte, so 256 colours or more are written as 0.
        file.push_back(entry.bits == 4 ? 16 : 0);
        file.push_back(0);
        Put16(file, 1);
        Put16(file, entry.bits);
        Put32(file, (unsigned)image.size());
        Put32(file, offset);
        offset += (unsigned)image.size();
        images.insert(images.end(), image.begin(), image.end());
    }
    file.insert(file.end(), images.begin(), images.end());

    // Binary mode keeps bytes equal to a newline from being translated. The result of fclose
    // counts as well, because buffered data may fail to reach the disk only then.
    FILE *out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0)
    {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
