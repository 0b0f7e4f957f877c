// The evaluation cache: whole evaluations kept by position key, always
// replaced, sized at every go.
#include <cstdlib>

#include "eval/eval.h"
#include "eval/eval_cache_alloc.h"
#include "uci/uci.h"

cEvalCacheEntry* evalCacheTable = nullptr;
uint32_t evalCacheCount = 0;

void* (*evalCacheAllocate)(size_t count, size_t size) = std::calloc;

uint32_t EvalCacheEntriesFor(int32_t mb) {
    // Compare in 64 bits: mb * 65536 overflows 32 bits from 32768 MB on.
    const int64_t limit = static_cast<int64_t>(mb) * EVAL_CACHE_ENTRIES_PER_MB;
    uint64_t count = 131072;
    while (count <= EVAL_CACHE_MAX_ENTRIES && static_cast<int64_t>(count) <= limit) count *= 2;
    return static_cast<uint32_t>(count / 2);
}

void FreeEvalCache() {
    evalCacheCount = 0;
    std::free(evalCacheTable);
    evalCacheTable = nullptr;
}

void ResizeEvalCache() {
    if (engineParams.evalCacheOn == 0) {
        FreeEvalCache();
        return;
    }
    const uint32_t count = EvalCacheEntriesFor(engineParams.evalCacheMb);
    if (count == evalCacheCount && evalCacheTable != nullptr) return;
    FreeEvalCache();
    void* table = evalCacheAllocate(count, sizeof(cEvalCacheEntry));
    if (table == nullptr) return;  // no cache this time; evaluations simply are not kept
    evalCacheTable = static_cast<cEvalCacheEntry*>(table);
    evalCacheCount = count;
}

bool ProbeEvalCache(const cPosition* pos, int32_t& score, int32_t& term0, int32_t& term1,
                    int32_t& term2, int32_t& term3) {
    if (evalCacheTable == nullptr) return false;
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
    e.storedScore = static_cast<int16_t>(score);
    e.storedTerms[0] = static_cast<int16_t>(term0);
    e.storedTerms[1] = static_cast<int16_t>(term1);
    e.storedTerms[2] = static_cast<int16_t>(term2);
    e.storedTerms[3] = static_cast<int16_t>(term3);
}
