// The block cache: recently used 8192-byte table blocks in one buffer, with
// least-recently-used replacement across all tables, and the decoding of
// table bytes into values.
#include <sys/types.h>

#include <cstdio>

#include "tablebase/emd.h"
#include "tablebase/tablebase.h"

cTbCacheStats tbCacheStats = {0, 0, 0};

namespace {

uint8_t* tbCachePool = nullptr;
uint32_t tbCacheEntryCount = 0;
cTbCacheEntry* tbCacheNewest = nullptr;
cTbCacheEntry* tbCacheOldest = nullptr;
cTbCacheEntry* tbCacheFree = nullptr;

cTbCacheEntry* EntryAt(uint32_t i) {
    return reinterpret_cast<cTbCacheEntry*>(tbCachePool) + i;
}

cTbCacheEntry*& BucketHead(uint32_t id, uint32_t slot, uint32_t block) {
    return tbClasses[id].buckets[slot][block % TB_CACHE_BUCKETS];
}

void LruUnlink(cTbCacheEntry* e) {
    if (e->newer != nullptr) e->newer->older = e->older; else tbCacheNewest = e->older;
    if (e->older != nullptr) e->older->newer = e->newer; else tbCacheOldest = e->newer;
    e->older = e->newer = nullptr;
}

void LruPushNewest(cTbCacheEntry* e) {
    e->newer = nullptr;
    e->older = tbCacheNewest;
    if (tbCacheNewest != nullptr) tbCacheNewest->newer = e; else tbCacheOldest = e;
    tbCacheNewest = e;
}

void BucketUnlink(cTbCacheEntry* e) {
    if (e->bucketPrev != nullptr)
        e->bucketPrev->bucketNext = e->bucketNext;
    else
        BucketHead(e->classId, e->slot, e->block) = e->bucketNext;
    if (e->bucketNext != nullptr) e->bucketNext->bucketPrev = e->bucketPrev;
    e->bucketNext = e->bucketPrev = nullptr;
}

void BucketPushHead(cTbCacheEntry* e) {
    cTbCacheEntry*& head = BucketHead(e->classId, e->slot, e->block);
    e->bucketPrev = nullptr;
    e->bucketNext = head;
    if (head != nullptr) head->bucketPrev = e;
    head = e;
}

enum class eBlockLoad {
    LOADED,
    UNAVAILABLE,  // the file could not be opened (deleted, out of handles, ...)
                  // or there is nothing to decode a compressed block with
    CHANGED,      // the file is no longer the one the table was registered from
    BAD_BLOCK,    // the file is open, the block could not be read or decoded
};

// Reads or decodes the block into the entry's data area.
eBlockLoad ReadBlock(cTbCacheEntry* e, FILE* file) {
    const cTbClassDesc& record = tbClasses[e->classId];
    if (record.blockIndex[e->slot] != nullptr) {
        const cTbBlockIndex* index = record.blockIndex[e->slot];
        if (tbDecoder == nullptr || DecoderInit(tbDecoder, e->data) != 0) return eBlockLoad::UNAVAILABLE;
        if (DecoderReadBlock(tbDecoder, index, file, e->block) != 0) return eBlockLoad::BAD_BLOCK;
        if (DecoderFinishBlock(tbDecoder, index, tbDecoder->decodedSize) != 0) return eBlockLoad::BAD_BLOCK;
        e->valid = tbDecoder->decodedSize;
        return eBlockLoad::LOADED;
    }
    const off_t offset = off_t(e->block) * off_t(TB_BLOCK_SIZE);
    if (fseeko(file, offset, SEEK_SET) != 0) return eBlockLoad::BAD_BLOCK;
    const size_t got = fread(e->data, 1, TB_BLOCK_SIZE, file);
    if (ferror(file)) {
        clearerr(file);
        return eBlockLoad::BAD_BLOCK;
    }
    // The last block of a table is short; whatever lies past the bytes read
    // was never read and must not be served.
    e->valid = uint32_t(got);
    return eBlockLoad::LOADED;
}

// Fills the entry's data area with the block, from the file the table was
// registered from as it was then.
eBlockLoad LoadBlock(cTbCacheEntry* e) {
    cTbClassDesc& record = tbClasses[e->classId];
    const uint32_t slot = e->slot;
    FILE*& file = record.file[slot];
    if (file == nullptr) {
        file = OpenTableFile(record.path[slot]);
        if (file == nullptr) {
            // Perhaps out of handles: give them all back and try once more.
            CloseTablebaseFiles();
            file = OpenTableFile(record.path[slot]);
            if (file == nullptr) return eBlockLoad::UNAVAILABLE;
        }
    }
    eBlockLoad load = ReadBlock(e, file);
    if (load == eBlockLoad::UNAVAILABLE) return load;
    // A file rewritten, cut or replaced since its table was registered is
    // read through a block index that no longer describes it: whatever came
    // of the read is not used, and the failure is not the new file's. Its
    // status change time has moved by the time its new bytes can be read.
    if (TableFileUnchanged(e->classId, slot, file)) return load;
    // A touch, a new link or a copy of the same bytes moved in over the file
    // moves its status too: while the file under the table's name holds the
    // same table, the block is read again from it.
    if (!FollowSameTableFile(e->classId, slot)) return eBlockLoad::CHANGED;
    load = ReadBlock(e, file);
    if (load == eBlockLoad::UNAVAILABLE) return load;
    return TableFileUnchanged(e->classId, slot, file) ? load : eBlockLoad::CHANGED;
}

}  // namespace

uint64_t TbCachePoolSize(uint64_t bytes) {
    return (bytes / TB_CACHE_ENTRY_BUDGET) * (sizeof(cTbCacheEntry) + TB_CACHE_DATA_BYTES);
}

uint32_t TablebaseCacheEntries() { return tbCacheEntryCount; }

const uint8_t* TablebaseCacheBuffer() { return tbCachePool; }

void ForgetTablebaseCache(const uint8_t* buffer) {
    if (buffer == nullptr || buffer != tbCachePool) return;
    tbCacheEntryCount = 0;
    tbCachePool = nullptr;
    tbCacheNewest = tbCacheOldest = tbCacheFree = nullptr;
}

bool InitTablebaseCache(uint8_t* buffer, uint64_t bytes) {
    const bool usable = buffer != nullptr && bytes >= 32;
    const uint64_t entries = usable ? bytes / TB_CACHE_ENTRY_BUDGET : 0;
    tbCachePool = usable ? buffer : nullptr;
    tbCacheEntryCount = entries > UINT32_MAX ? UINT32_MAX : uint32_t(entries);
    tbCacheNewest = tbCacheOldest = tbCacheFree = nullptr;
    // The old entries are gone: the reset leaves no chain pointing at them.
    ResetTablebaseCache();
    return usable;
}

void ResetTablebaseCache() {
    CloseTablebaseFiles();
    for (uint32_t id = 0; id <= TB_CLASS_COUNT; ++id)
        for (auto& slotHeads : tbClasses[id].buckets)
            for (auto& head : slotHeads) head = nullptr;
    if (tbCacheEntryCount == 0) return;
    const uint32_t n = tbCacheEntryCount;
    uint8_t* dataStart = tbCachePool + uint64_t(n) * sizeof(cTbCacheEntry);
    for (uint32_t i = 0; i < n; ++i) {
        cTbCacheEntry* e = EntryAt(i);
        e->classId = 0;
        e->slot = 0;
        e->block = 0;
        e->valid = 0;
        e->data = dataStart + uint64_t(i) * TB_CACHE_DATA_BYTES;
        e->newer = e->bucketNext = e->bucketPrev = nullptr;
        e->older = i + 1 < n ? EntryAt(i + 1) : nullptr;
    }
    tbCacheNewest = tbCacheOldest = nullptr;
    tbCacheFree = n > 0 ? EntryAt(0) : nullptr;
}

int32_t ReadCachedByte(uint32_t id, uint32_t slot, uint32_t block, uint32_t offset) {
    if (tbCacheEntryCount == 0 || id < 1 || id > TB_CLASS_COUNT || slot > 1 ||
        offset >= TB_BLOCK_SIZE)
        return TB_VALUE_UNAVAILABLE;

    for (cTbCacheEntry* e = BucketHead(id, slot, block); e != nullptr; e = e->bucketNext) {
        if (e->block != block) continue;
        if (e != tbCacheNewest) {
            LruUnlink(e);
            LruPushNewest(e);
        }
        if (e->bucketPrev != nullptr) {
            BucketUnlink(e);
            BucketPushHead(e);
        }
        ++tbCacheStats.hits;
        return offset < e->valid ? int32_t(int8_t(e->data[offset])) : TB_VALUE_UNAVAILABLE;
    }

    cTbCacheEntry* e = tbCacheFree;
    if (e != nullptr) {
        tbCacheFree = e->older;
        e->older = nullptr;
    } else {
        e = tbCacheOldest;
        LruUnlink(e);
        BucketUnlink(e);
        ++tbCacheStats.evictions;
    }
    e->classId = id;
    e->slot = slot;
    e->block = block;
    e->valid = 0;

    const eBlockLoad load = LoadBlock(e);
    if (load != eBlockLoad::LOADED) {
        // The file itself is bad only when it opened, is still the file the
        // table was registered from and its block failed: a file gone,
        // changed or out of handles is the next pass's to judge.
        if (load == eBlockLoad::BAD_BLOCK)
            RejectUnreadableTable(id, slot, block);
        else
            UnregisterTable(id, slot);
        e->older = tbCacheFree;
        e->newer = nullptr;
        tbCacheFree = e;
        return TB_VALUE_UNAVAILABLE;
    }
    ++tbCacheStats.blockReads;
    LruPushNewest(e);
    BucketPushHead(e);
    return offset < e->valid ? int32_t(int8_t(e->data[offset])) : TB_VALUE_UNAVAILABLE;
}

int32_t TbByteToValue(int32_t b) {
    if (b == 0) return 0;
    if (b == 127) return TB_VALUE_UNAVAILABLE;
    if (b == -127) return -32640;
    if (b == -128) return 32640;
    return b > 0 ? b + 32640 : b - 32640;
}

int32_t TbValueToScore(int32_t v) {
    if (v == 0) return 0;
    if (v > 0) return 30000 - 2 * (32767 - v);
    return -(30000 - 2 * (32767 + v));
}

int32_t ReadTableValue(uint32_t id, uint32_t slot, uint32_t index) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return TB_VALUE_UNAVAILABLE;
    const cTbClassDesc& record = tbClasses[id];
    if (record.flags & TB_FLAG_SYMMETRIC) slot = 0;
    if (tbCacheEntryCount == 0 || record.path[slot].empty()) return TB_VALUE_UNAVAILABLE;
    if (index >= record.positions[slot]) return TB_VALUE_UNAVAILABLE;

    if (record.flags & TB_FLAG_16BIT) {
        const uint32_t block = index / (TB_BLOCK_SIZE / 2);
        const uint32_t offset = (index % (TB_BLOCK_SIZE / 2)) * 2;
        const int32_t lo = ReadCachedByte(id, slot, block, offset);
        if (lo == TB_VALUE_UNAVAILABLE) return lo;
        const int32_t hi = ReadCachedByte(id, slot, block, offset + 1);
        if (hi == TB_VALUE_UNAVAILABLE) return hi;
        return hi * 256 + (lo & 255);
    }
    if (id == TB_KPPKP_ID && slot == 1) {
        for (uint32_t special : KPPKP_OVERRIDES)
            if (index == special) return TB_KPPKP_OVERRIDE_VALUE;
    }
    const int32_t b = ReadCachedByte(id, slot, index / TB_BLOCK_SIZE, index % TB_BLOCK_SIZE);
    if (b == TB_VALUE_UNAVAILABLE) return b;
    return TbByteToValue(b);
}
