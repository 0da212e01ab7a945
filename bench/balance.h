// The launch benchmark's balanced designs, so that neither the order of
// launches nor a window's place on the screen leans on one program's figure.
//
// Start-up: a round launches each of n programs once, in the order of one
// row of a Williams square. Over OrderRows(n) rounds every program takes
// every turn equally often and follows every other program equally often,
// so that neither going first nor coming after a given program (whose end
// Wine may still be tidying) favours one.
//
// Round trip: a block runs kinds x copies windows at once, one at each place
// of a grid of kinds rows and copies columns. KindAt is a Latin square: in
// each block every kind has one place in each column and none twice in a row,
// and over kinds consecutive blocks every place holds every kind once. Within
// a cycle the clicks start one place further on each time, so that every
// place takes every turn.
#ifndef PELNO_BENCH_BALANCE_H
#define PELNO_BENCH_BALANCE_H

// The rows of the square: n for an even n; for an odd one, n rows and the
// same rows reversed.
inline int OrderRows(int n)
{
    return n % 2 ? 2 * n : n;
}

// The program launched at a turn (0 to n - 1) of the round with this row.
inline int TurnOrder(int n, int row, int turn)
{
    row %= OrderRows(n);
    int j = row < n ? turn : n - 1 - turn;
    int first = j == 0 ? 0 : j % 2 ? (j + 1) / 2 : n - j / 2; // 0, 1, n-1, 2, n-2, ...
    return (first + row) % n;
}

// The kind of program at a place (row, column) of the grid in this block.
inline int KindAt(int kinds, int row, int column, int block)
{
    return (row + column + block) % kinds;
}

// The place (row * columns + column) clicked at a turn of a cycle.
inline int PlaceAt(int places, int cycle, int turn)
{
    return (cycle + turn) % places;
}

#endif
