// A clock for tests: linked in place of the platform's, it reads whatever
// the test last set.
#ifndef PELNO_FAKE_CLOCK_H
#define PELNO_FAKE_CLOCK_H

#include <stdint.h>

void SetFakeClock(int64_t seconds);

#endif
