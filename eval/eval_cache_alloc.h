// The allocator the evaluation cache takes its table from (calloc by
// default); tests swap it to see how a failed allocation is handled.
#pragma once

#include <cstddef>

extern void* (*evalCacheAllocate)(size_t count, size_t size);
