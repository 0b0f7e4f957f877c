// Long-lived tablebase memory: the enumeration tables, the material trie, the
// registered paths and the block-cache buckets. Running out is fatal.
#include <cstdio>
#include <cstdlib>

#include "tablebase/index/tbindex.h"

void* TbAlloc(uint32_t bytes) {
    // Zeroed, and never a null pointer for a request of zero bytes.
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (p == nullptr) ExitForWantOfMemory(bytes);
    return p;
}

void ExitForWantOfMemory(uint64_t bytes) {
    std::printf("No se han podido cargar %llu bytes en memoria\n", static_cast<unsigned long long>(bytes));
    std::fflush(stdout);
    std::exit(1);
}
