// A generator for tests: replays a fixed sequence of values in place of
// the real one, so that every face a roll draws is known in advance.
#ifndef PELNO_REPLAY_RANDOM_H
#define PELNO_REPLAY_RANDOM_H

#include <initializer_list>

void ReplayRandom(const int *values, int count);
inline void ReplayRandom(std::initializer_list<int> values)
{
    ReplayRandom(values.begin(), (int)values.size());
}
int ReplayedCount(void);      // values drawn since the last ReplayRandom

// The first generator value that gives face (1 .. 6).
int ValueForFace(int face);

#endif
