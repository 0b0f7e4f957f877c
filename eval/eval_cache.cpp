// The evaluation cache: whole evaluations kept by position key, always
// replaced, sized at every go from a table made ready when its size was set.
#include <cstdlib>
#include <cstring>

#include "eval/eval.h"
#include "eval/eval_cache_alloc.h"
#include "eval/params.h"

// Whole evaluations are kept in a power-of-two table, one entry per slot, and a store always
// overwrites its slot. ProbeEvalCache and StoreEvalCache do nothing when no table is live.
// PrepareEvalCache allocates and touches a table for the requested size ahead of time, and
// ResizeEvalCache adopts that table as the live one. evalCacheAllocate lets the allocation be
// swapped.
cEvalCacheEntry* evalCacheTable = nullptr;
uint32_t evalCacheCount = 0;

void* (*evalCacheAllocate)(size_t count, size_t size) = std::calloc;

uint32_t EvalCacheEntriesFor(int32_t mb) {
    // Compare in 64 bits: mb * 65536 overflows 32 bits from 32768 MB on.
    const int64_t limit = static_cast<int64_t>(mb) * EVAL_CACHE_ENTRIES_PER_MB;
    // Returns the largest power of two that is not above the limit or EVAL_CACHE_MAX_ENTRIES, and
    // never less than 65536. For a limit of 300000, count goes 131072, 262144, 524288 and 262144
    // is returned. Probe and store mask by count - 1, so the result must stay a power of two.
    uint64_t count = 131072;
    while (count <= EVAL_CACHE_MAX_ENTRIES && static_cast<int64_t>(count) <= limit) count *= 2;
    return static_cast<uint32_t>(count / 2);
}

namespace {

// A cache made ready for the size the options ask for, which the next search
// takes over (see PrepareEvalCache).
cEvalCacheEntry* readyTable = nullptr;
uint32_t readyCount = 0;

void DropReadyCache() {
    std::free(readyTable);
    readyTable = nullptr;
    readyCount = 0;
}

}  // namespace

void FreeEvalCache() {
    evalCacheCount = 0;
    std::free(evalCacheTable);
    evalCacheTable = nullptr;
}

void ClearEvalCache() {
    if (evalCacheTable != nullptr)
        std::memset(evalCacheTable, 0, size_t(evalCacheCount) * sizeof(cEvalCacheEntry));
}

void PrepareEvalCache(int32_t on, int32_t mb) {
    if (on == 0) {
        DropReadyCache();
        return;
    }
    const uint32_t count = EvalCacheEntriesFor(mb);
    // The live table already has this size, so any ready table is dropped as not needed.
    if (evalCacheTable != nullptr && count == evalCacheCount) {
        DropReadyCache();
        return;
    }
    // A ready table of the wanted size is kept as it is.
    if (readyTable != nullptr && count == readyCount) return;
    DropReadyCache();
    void* table = evalCacheAllocate(count, sizeof(cEvalCacheEntry));
    if (table == nullptr) return;  // the resize tries again
    TouchZeroedPages(table, size_t(count) * sizeof(cEvalCacheEntry));
    readyTable = static_cast<cEvalCacheEntry*>(table);
    readyCount = count;
}

void ResizeEvalCache() {
    if (engineParams.evalCacheOn == 0) {
        DropReadyCache();
        FreeEvalCache();
        return;
    }
    const uint32_t count = EvalCacheEntriesFor(engineParams.evalCacheMb);
    if (count == evalCacheCount && evalCacheTable != nullptr) {
        DropReadyCache();
        return;
    }
    // The live table is freed before PrepareEvalCache runs. A ready table of matching size is
    // taken over without a second allocation.
    FreeEvalCache();
    PrepareEvalCache(1, engineParams.evalCacheMb);
    if (readyTable == nullptr) return;  // no cache this time; evaluations simply are not kept
    evalCacheTable = readyTable;
    evalCacheCount = readyCount;
    readyTable = nullptr;
    readyCount = 0;
}

bool ProbeEvalCache(const cPosition* pos, int32_t& score, int32_t& term0, int32_t& term1,
                    int32_t& term2, int32_t& term3) {
    if (evalCacheTable == nullptr) return false;
    // The slot comes from the low 32 key bits. A hit needs those bits and the next 16 to match, so
    // key bits above 48 are never compared.
    const cEvalCacheEntry& e = evalCacheTable[static_cast<uint32_t>(pos->key) & (evalCacheCount - 1)];
    if (e.keyLow != static_cast<uint32_t>(pos->key) || e.keyMid != static_cast<uint16_t>(pos->key >> 32))
        return false;
    score = e.storedScore;
    term0 = e.storedTerms[0];
    term1 = e.storedTerms[1];
    term2 = e.storedTerms[2];
    term3 = e.storedTerms[3];
    return true;
}

void StoreEvalCache(const cPosition* pos, int32_t score, int32_t term0, int32_t term1,
                    int32_t term2, int32_t term3) {
    if (evalCacheTable == nullptr) return;
    cEvalCacheEntry& e = evalCacheTable[static_cast<uint32_t>(pos->key) & (evalCacheCount - 1)];
    e.keyLow = static_cast<uint32_t>(pos->key);
    e.keyMid = static_cast<uint16_t>(pos->key >> 32);
    // The score and the terms are narrowed to int16_t, and a probe returns these narrowed values.
    e.storedScore = static_cast<int16_t>(score);
    e.storedTerms[0] = static_cast<int16_t>(term0);
    e.storedTerms[1] = static_cast<int16_t>(term1);
    e.storedTerms[2] = static_cast<int16_t>(term2);
    e.storedTerms[3] = static_cast<int16_t>(term3);
}
