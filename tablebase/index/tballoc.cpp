// Long-lived tablebase memory: the enumeration tables, the material trie, the
// registered paths and the block-cache buckets. Running out is fatal.
#include <cstdio>
#include <cstdlib>

#include "tablebase/index/tbindex.h"

void* TbAlloc(uint32_t bytes) {
    // Zeroed, and never a null pointer for a request of zero bytes.
    void* p = std::calloc(bytes ? bytes : 1, 1);
    if (p == nullptr) {
        std::printf("No se han podido cargar %u bytes en memoria\n", bytes);
        std::fflush(stdout);
        std::exit(1);
    }
    return p;
}
