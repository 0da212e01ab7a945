// Dice rolling: the process-wide generator, one die, and the result line
// that the main dialog shows for one to five dice (such as 3+5=8).
#ifndef PELNO_DICE_H
#define PELNO_DICE_H

#include <stdint.h>

enum
{
    DICE_MAX = 5,             // the most dice one roll takes
    DICE_RAND_MAX = 32767,    // the generator yields 0 .. DICE_RAND_MAX
    DICE_NUMBER_SIZE = 4,     // number text of a face or a sum, terminator included
    DICE_SHORT_LINE_SIZE = 10, // line buffer for two or three dice
    DICE_LINE_SIZE = 15       // line buffer for four or five dice; the longest line
};

// A result line: a terminated wide string, 12 characters at the most.
struct DiceLine
{
    wchar_t text[DICE_LINE_SIZE];
};

// The generator: the runtime library's linear congruential generator,
// carried here so that every build rolls the same sequence for a seed.
void SeedRandom(uint32_t seed);
int NextRandom(void);

// The calendar time: whole seconds since 1970-01-01 00:00:00 UTC, 64 bits
// wide. The build links the platform's clock (clock_windows.cpp or
// clock_posix.cpp); tests link a fake one.
int64_t ReadClockSeconds(void);

// Seeds the generator once from the clock: the low 32 bits of its seconds,
// mixed so that runs started a second apart roll unrelated sequences.
void SeedDice(void);

// One face from 1 to 6, from one generator value.
int RollDie(void);

// Rolls count dice (1 .. DICE_MAX) and composes their line: the faces in
// the order drawn, joined by '+', then '=' and the sum; one die is its face.
DiceLine RollLine(int count);

#endif
