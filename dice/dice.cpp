// One die and the result line. Draws its values from NextRandom, which
// random.cpp provides (tests link a replaying generator in its place).
#include "dice.h"

int RollDie(void)
{
    int r = NextRandom();
    return 1 + (6 * r) / (DICE_RAND_MAX + 1);
}

// Decimal text of a non-negative value below 1000, no sign, no padding.
static void RenderNumber(int value, wchar_t text[DICE_NUMBER_SIZE])
{
    wchar_t digits[DICE_NUMBER_SIZE];
    int count = 0;
    do
    {
        digits[count++] = (wchar_t)(L'0' + value % 10);
        value /= 10;
    } while (value != 0 && count < DICE_NUMBER_SIZE - 1);

    for (int i = 0; i < count; i++)
        text[i] = digits[count - 1 - i];
    text[count] = L'\0';
}

// Composes the line for two or more faces into a buffer of size slots:
// faces and '+' in slots 0 .. 2n-2, '=' in slot 2n-1, the sum in the next
// three slots, each slot the sum's text does not reach a terminator.
static void ComposeLine(const int *faces, int count, wchar_t *line, int size)
{
    wchar_t number[DICE_NUMBER_SIZE];
    int sum = 0;

    for (int i = 0; i < count; i++)
    {
        RenderNumber(faces[i], number);
        if (i > 0)
            line[2 * i - 1] = L'+';
        line[2 * i] = number[0];
        sum += faces[i];
    }
    line[2 * count - 1] = L'=';

    RenderNumber(sum, number);
    int end = 0;
    for (int slot = 2 * count; slot < 2 * count + 3 && slot < size; slot++)
    {
        if (number[end] == L'\0')
            line[slot] = L'\0';
        else
            line[slot] = number[end++];
    }
}

DiceLine RollLine(int count)
{
    DiceLine result = {};
    int faces[DICE_MAX];

    if (count < 1)
        count = 1;
    if (count > DICE_MAX)
        count = DICE_MAX;

    for (int i = 0; i < count; i++)
        faces[i] = RollDie();

    if (count == 1)
    {
        RenderNumber(faces[0], result.text);
        return result;
    }

    int size = count <= 3 ? DICE_SHORT_LINE_SIZE : DICE_LINE_SIZE;
    ComposeLine(faces, count, result.text, size);
    return result;
}
