// The transposition table: buckets of four entries keyed by the full 64-bit
// position key, replaced by age and depth.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "search/search.h"

cHashTable hashTable;

cHashBucket* cHashTable::table = nullptr;
uint32_t cHashTable::bucketCount = 0;
uint8_t cHashTable::age = 0;
uint32_t cHashTable::stores = 0;

namespace {

// Buckets start on a cache line; tableMemory is the allocation behind table.
constexpr uintptr_t CACHE_LINE = 64;
void* tableMemory = nullptr;

// A table made ready for the size the "Hash" option asks for, which the next
// search takes over (see PrepareHashTable); readyMemory is the allocation.
void* readyMemory = nullptr;
cHashBucket* readyTable = nullptr;
uint32_t readyCount = 0;

constexpr uint32_t DATA_BOUND_SHIFT = 19;
constexpr uint32_t DATA_MATE_THREAT_SHIFT = 21;
constexpr uint32_t DATA_AGE_SHIFT = 22;

uint32_t EntryAge(const cHashEntry& e) { return (e.data >> DATA_AGE_SHIFT) & 0xFF; }

cHashBucket& BucketOf(const cPosition* position) {
    return cHashTable::table[static_cast<uint32_t>(position->key) & (cHashTable::bucketCount - 1)];
}

// Asks the kernel to back the table with huge pages where it can: a fresh
// table is then faulted in 2 MB at a time instead of 4 KB, which otherwise
// makes the first searches over a large table crawl.
void AdviseHugePages(void* memory, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t HUGE_PAGE = uintptr_t(2) << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory);
    const uintptr_t begin = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const uintptr_t end = (start + bytes) & ~(HUGE_PAGE - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

void DropReadyTable() {
    std::free(readyMemory);
    readyMemory = nullptr;
    readyTable = nullptr;
    readyCount = 0;
}

int16_t ToField(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

uint32_t cHashTable::BucketCountFor(int64_t megabytes) {
    megabytes = std::clamp<int64_t>(megabytes, HASH_MIN_MB, HASH_MAX_MB);
    const uint64_t bytes = static_cast<uint64_t>(megabytes) << 20;
    uint64_t n = 1024;
    while (n * sizeof(cHashBucket) <= bytes) n *= 2;
    return static_cast<uint32_t>(n / 2);
}

bool cHashTable::PrepareHashTable(int64_t megabytes) {
    const uint32_t n = BucketCountFor(megabytes);
    if (table != nullptr && n == bucketCount) {
        DropReadyTable();
        return true;
    }
    if (readyTable != nullptr && n == readyCount) return true;
    DropReadyTable();

    // Every page is written here, so the search that takes the table over
    // never stops to have the kernel fault one in.
    const size_t bytes = size_t(n) * sizeof(cHashBucket) + CACHE_LINE;
    void* memory = std::calloc(bytes, 1);
    // Under a memory limit a smaller table may find no room beside the
    // present one, which it is meant to give back: the present table goes
    // first (its entries would go with it at the next search anyway) and
    // the smaller one takes its place at once.
    const bool replaced = memory == nullptr && table != nullptr && n < bucketCount;
    if (replaced) {
        std::free(tableMemory);
        tableMemory = nullptr;
        table = nullptr;
        bucketCount = 0;
        memory = std::calloc(bytes, 1);
    }
    if (memory == nullptr) return false;  // a search without a table stores nothing
    AdviseHugePages(memory, bytes);
    TouchZeroedPages(memory, bytes);
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + CACHE_LINE - 1) & ~uintptr_t(CACHE_LINE - 1);
    if (replaced) {
        tableMemory = memory;
        table = reinterpret_cast<cHashBucket*>(aligned);
        bucketCount = n;
        return true;
    }
    readyMemory = memory;
    readyTable = reinterpret_cast<cHashBucket*>(aligned);
    readyCount = n;
    return true;
}

bool cHashTable::ResizeHashTable(int64_t megabytes) {
    const uint32_t n = BucketCountFor(megabytes);
    if (table != nullptr && n == bucketCount) {
        DropReadyTable();
        return true;
    }
    // Usually the table was made ready when the size was set; otherwise it
    // is made now. The new table is taken before the old one goes, so a
    // failed allocation leaves the engine with the table it had.
    if (!PrepareHashTable(megabytes)) return false;
    // Under a memory limit the new table may have taken the old one's place
    // already (see PrepareHashTable).
    if (readyTable == nullptr) return table != nullptr && bucketCount == n;
    std::free(tableMemory);
    tableMemory = readyMemory;
    table = readyTable;
    bucketCount = readyCount;
    readyMemory = nullptr;
    readyTable = nullptr;
    readyCount = 0;
    return true;
}

void cHashTable::ClearHashTable() {
    if (table != nullptr) std::memset(table, 0, size_t(bucketCount) * sizeof(cHashBucket));
}

void cHashTable::FreeHashTable() {
    DropReadyTable();
    std::free(tableMemory);
    tableMemory = nullptr;
    table = nullptr;
    bucketCount = 0;
}

void cHashTable::StartHashSearch() {
    age = static_cast<uint8_t>(age + 1);
    stores = 0;
}

int32_t cHashTable::ProbeHash(const cPosition* position, int32_t& alpha, int32_t& beta,
                              int32_t depth, uint32_t& move, uint32_t& mateThreat,
                              uint32_t& nullAllowed, int32_t ply) {
    move = 0;
    mateThreat = 0;
    if (table == nullptr) return 0;
    const uint32_t lo = static_cast<uint32_t>(position->key);
    const uint32_t hi = static_cast<uint32_t>(position->key >> 32);
    for (const cHashEntry& e : BucketOf(position).entries) {
        if (e.keyLo != lo || e.keyHi != hi) continue;
        const uint32_t bound = (e.data >> DATA_BOUND_SHIFT) & 3;
        const int32_t score = MateScoreFromNode(e.score, ply);
        if ((bound & BOUND_UPPER) && score < beta) nullAllowed = 0;
        if (e.depth >= depth) {
            if ((bound & BOUND_LOWER) && score > alpha) alpha = score;
            if ((bound & BOUND_UPPER) && score < beta) beta = score;
        }
        move = e.data & HASH_MOVE_BITS;
        mateThreat = (e.data >> DATA_MATE_THREAT_SHIFT) & 1;
        return 1;
    }
    return 0;
}

void cHashTable::StoreHash(const cPosition* position, int32_t score, int32_t depth, cMove move,
                           uint32_t bound, uint32_t mateThreat, int32_t ply) {
    score = MateScoreToNode(score, ply);
    if (table == nullptr) return;
    if (move == NO_MOVE) move = 0;
    const uint32_t lo = static_cast<uint32_t>(position->key);
    const uint32_t hi = static_cast<uint32_t>(position->key >> 32);
    const uint32_t flags = ((bound & 3) << DATA_BOUND_SHIFT) |
                           ((mateThreat & 1) << DATA_MATE_THREAT_SHIFT) |
                           (uint32_t(age) << DATA_AGE_SHIFT);
    cHashBucket& bucket = BucketOf(position);
    cHashEntry* victim = &bucket.entries[0];
    for (cHashEntry& e : bucket.entries) {
        if (e.keyLo == lo && e.keyHi == hi) {
            const uint32_t moveBits = move != 0 ? (move & HASH_MOVE_BITS) : (e.data & HASH_MOVE_BITS);
            e.data = moveBits | flags;
            e.score = ToField(score);
            e.depth = ToField(depth);
            return;
        }
        const bool victimCurrent = EntryAge(*victim) == age;
        const bool entryCurrent = EntryAge(e) == age;
        if (victimCurrent) {
            if (!entryCurrent || e.depth < victim->depth) victim = &e;
        } else if (!entryCurrent && e.depth < victim->depth) {
            victim = &e;
        }
    }
    victim->keyLo = lo;
    victim->keyHi = hi;
    victim->data = (move & HASH_MOVE_BITS) | flags;
    victim->score = ToField(score);
    victim->depth = ToField(depth);
    stores += 1;
}

int32_t cHashTable::HashFullPermille() {
    if (bucketCount == 0) return 0;
    const double entries = 4.0 * bucketCount;
    const double filled = 1.0 - std::exp(double(stores) * std::log(1.0 - 1.0 / entries));
    return static_cast<int32_t>(filled * 1000.0);
}
