// Counts heap allocations: malloc, calloc and realloc are wrapped at link
// time (the alloc_counter target adds --wrap), operator new is replaced.
#ifndef PELNO_ALLOC_COUNTER_H
#define PELNO_ALLOC_COUNTER_H

long long AllocationCount(void);

#endif
