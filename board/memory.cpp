// Table memory faulted in when it is taken, not page by page in a search.
#include <unistd.h>

#include <cstdint>

#include "board/board.h"

void TouchZeroedPages(void* memory, size_t bytes) {
    if (memory == nullptr || bytes == 0)
        return;
    static const size_t pageSize = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t(4096);
    }();
    // A write, not a read: reading a fresh page maps the shared zero page and
    // the first store into it faults again. volatile keeps the stores, which
    // the compiler would otherwise drop as writing what is already there.
    volatile uint8_t* bytesOf = static_cast<volatile uint8_t*>(memory);
    for (size_t offset = 0; offset < bytes; offset += pageSize)
        bytesOf[offset] = 0;
    bytesOf[bytes - 1] = 0;
}
