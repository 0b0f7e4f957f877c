// The block cache: sizing, hits, least-recently-used eviction, short and
// failed reads, 16-bit entries, file positions past 4 GB, and value decoding.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/tablebase/test_support.h"
#include "tests/tbcompress/emd_writer.h"

using namespace tbtest;

namespace {

constexpr uint32_t KPK = 1, KQK = 5, KPKP = 6, KPPKP = 36, KRNKNN = 151;

int32_t Signed(uint8_t b) { return int8_t(b); }

// The first entry at or after `from` that holds a win or a loss (the table's
// size when there is none).
uint32_t FirstWinOrLoss(const std::vector<uint8_t>& table, size_t from) {
    return uint32_t(std::find_if(table.begin() + std::ptrdiff_t(from), table.end(),
                                 [](uint8_t b) { return b != 0 && b != 127; }) -
                    table.begin());
}

}  // namespace

TEST(TableValues, ByteMap) {
    const struct {
        int32_t byte, value;
    } cases[] = {{0, 0},        {1, 32641},   {126, 32766},   {127, TB_VALUE_UNAVAILABLE},
                 {-1, -32641},  {-126, -32766}, {-127, -32640}, {-128, 32640}};
    for (const auto& c : cases) EXPECT_EQ(TbByteToValue(c.byte), c.value) << c.byte;
}

TEST(TableValues, ScoreConversion) {
    const struct {
        int32_t value, score;
    } cases[] = {{0, 0},          {32766, 29998},   {32641, 29748},  {32640, 29746},
                 {-32639, -29744}, {-32640, -29746}, {-32766, -29998}, {-32767, -30000}};
    for (const auto& c : cases) EXPECT_EQ(TbValueToScore(c.value), c.score) << c.value;
}

TEST(BlockCache, SizeFollowsTheOptionAndIsClamped) {
    cTempDir dir("size");
    AddFixture(dir, "kqk.nbw");
    const struct {
        int32_t mb;
        uint32_t entries;
    } cases[] = {{1, 126}, {4, 507}, {0, 126}, {-5, 126}, {128, 16249}, {100000, 16249}};
    for (const auto& c : cases) {
        InitOn(dir.Path(), c.mb);
        EXPECT_EQ(TablebaseCacheEntries(), c.entries) << c.mb;
    }
}

TEST(BlockCache, TooSmallABufferServesNothing) {
    cTempDir dir("small");
    AddFixture(dir, "kqk.nbw");
    InitOn(dir.Path(), 1);
    static uint8_t buffer[1 << 16];
    EXPECT_FALSE(InitTablebaseCache(buffer, 31));
    EXPECT_EQ(ReadTableValue(KQK, 0, 0), TB_VALUE_UNAVAILABLE);
    EXPECT_TRUE(InitTablebaseCache(buffer, 8259));
    EXPECT_EQ(TablebaseCacheEntries(), 0u);
    EXPECT_EQ(ReadTableValue(KQK, 0, 0), TB_VALUE_UNAVAILABLE);
    InitOn(dir.Path(), 1);  // hand the object's own buffer back to the cache
    const std::vector<uint8_t>& table = FixtureBytes("kqk", 0);
    const uint32_t used = uint32_t(std::find_if(table.begin(), table.end(),
                                                [](uint8_t b) { return b != 127; }) -
                                   table.begin());
    EXPECT_EQ(ReadTableValue(KQK, 0, used), TbByteToValue(Signed(table[used])));
}

TEST(BlockCache, ValuesMatchTheFileAndASecondReadHits) {
    InitOn(FixtureDir(), 1);
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 0);
    const cTbCacheStats before = tbCacheStats;
    // The last entry lies in block 9 at offset 7935; the block is 7936 bytes long.
    for (uint32_t index : {0u, 8191u, 8192u, 81663u}) {
        EXPECT_EQ(ReadTableValue(KPK, 0, index), TbByteToValue(Signed(table[index]))) << index;
    }
    EXPECT_EQ(tbCacheStats.blockReads - before.blockReads, 3u);
    EXPECT_EQ(ReadCachedByte(KPK, 0, 9, 7935), Signed(table[81663]));
    EXPECT_EQ(ReadCachedByte(KPK, 0, 0, 5), Signed(table[5]));
    EXPECT_EQ(tbCacheStats.blockReads - before.blockReads, 3u);
    EXPECT_EQ(tbCacheStats.hits - before.hits, 3u);  // index 8191 and the two above
    // Past the table: a miss, never a read beyond the file.
    EXPECT_EQ(ReadTableValue(KPK, 0, 81664), TB_VALUE_UNAVAILABLE);
    EXPECT_EQ(ReadTableValue(KPK, 0, 0xFFFFFFFFu), TB_VALUE_UNAVAILABLE);
    EXPECT_EQ(ReadCachedByte(KPK, 0, 9, 7936), TB_VALUE_UNAVAILABLE);
}

TEST(BlockCache, EvictsTheLeastRecentlyUsedBlock) {
    InitOn(FixtureDir(), 1);
    ASSERT_EQ(TablebaseCacheEntries(), 126u);
    const std::vector<uint8_t>& table = FixtureBytes("kpkp", 0);
    auto readBlock = [&](uint32_t block) {
        EXPECT_EQ(ReadCachedByte(KPKP, 0, block, 17), Signed(table[block * TB_BLOCK_SIZE + 17]));
    };
    auto reads = [] { return tbCacheStats.blockReads; };
    for (uint32_t b = 0; b < 126; ++b) readBlock(b);
    const uint64_t afterFill = reads();
    readBlock(0);                  // block 0 becomes the newest
    readBlock(126);                // evicts block 1, the oldest now
    EXPECT_EQ(reads(), afterFill + 1);
    readBlock(0);
    readBlock(2);
    EXPECT_EQ(reads(), afterFill + 1);  // both still cached
    readBlock(1);                  // gone: read again, evicting block 3
    EXPECT_EQ(reads(), afterFill + 2);
    readBlock(4);
    EXPECT_EQ(reads(), afterFill + 2);
    readBlock(3);
    EXPECT_EQ(reads(), afterFill + 3);
    // Blocks of different tables share one order.
    const uint64_t evictions = tbCacheStats.evictions;
    EXPECT_NE(ReadTableValue(KQK, 1, 0), TB_VALUE_UNAVAILABLE);
    EXPECT_EQ(tbCacheStats.evictions, evictions + 1);
}

TEST(BlockCache, ManyBlocksInOneBucketStayConsistent) {
    // Blocks 0, 32, 64, ... share a bucket chain; cycle through more of them
    // than the cache holds, re-reading some, and check every byte served.
    InitOn(FixtureDir(), 1);
    const std::vector<uint8_t>& table = FixtureBytes("kpkp", 1);
    const uint32_t blocks = uint32_t(table.size() / TB_BLOCK_SIZE);
    uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        const uint32_t block = (state >> 8) % blocks;
        const uint32_t offset = (state >> 3) % TB_BLOCK_SIZE;
        ASSERT_EQ(ReadCachedByte(KPKP, 1, block, offset),
                  Signed(table[uint64_t(block) * TB_BLOCK_SIZE + offset]));
    }
}

TEST(BlockCache, EvictionFollowsAReferenceLruOverSeveralTables) {
    // Random reads over three table slots with a skew toward recent blocks;
    // after every read the file reads must match a plain list-based LRU of
    // 126 entries, and every byte served must be the file's.
    InitOn(FixtureDir(), 1);
    // From an empty cache: a pass over the tables an earlier test of this
    // process used keeps their cached blocks.
    ResetTablebaseCache();
    ASSERT_EQ(TablebaseCacheEntries(), 126u);
    struct cTable {
        uint32_t id, slot;
        const std::vector<uint8_t>* bytes;
    };
    const cTable tables[] = {{KPKP, 0, &FixtureBytes("kpkp", 0)},
                             {KPKP, 1, &FixtureBytes("kpkp", 1)},
                             {KPK, 1, &FixtureBytes("kpk", 1)}};
    std::vector<uint64_t> lru;  // newest first: table * 2^32 + block
    uint32_t state = 2026;
    auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int i = 0; i < 6000; ++i) {
        uint64_t key;
        if (!lru.empty() && next(3) == 0) {
            key = lru[std::min<size_t>(lru.size() - 1, next(140))];  // near the eviction edge too
        } else {
            const uint32_t t = next(3);
            const uint32_t blocks = uint32_t((tables[t].bytes->size() + TB_BLOCK_SIZE - 1) / TB_BLOCK_SIZE);
            key = (uint64_t(t) << 32) | next(std::min<uint32_t>(blocks, 200));
        }
        const cTable& t = tables[key >> 32];
        const uint32_t block = uint32_t(key);
        const uint64_t at = uint64_t(block) * TB_BLOCK_SIZE;
        const uint32_t offset = next(uint32_t(std::min<uint64_t>(TB_BLOCK_SIZE, t.bytes->size() - at)));

        const auto found = std::find(lru.begin(), lru.end(), key);
        const bool cached = found != lru.end();
        if (cached) lru.erase(found);
        else if (lru.size() == 126) lru.pop_back();
        lru.insert(lru.begin(), key);

        const uint64_t reads = tbCacheStats.blockReads;
        ASSERT_EQ(ReadCachedByte(t.id, t.slot, block, offset), Signed((*t.bytes)[at + offset])) << i;
        ASSERT_EQ(tbCacheStats.blockReads - reads, cached ? 0u : 1u) << "read " << i;
    }
}

TEST(BlockCache, ShortReadNeverServesStaleBytes) {
    cTempDir dir("short");
    AddFixture(dir, "kpkp.nbw");
    InitOn(dir.Path(), 1);
    const std::vector<uint8_t>& table = FixtureBytes("kpkp", 0);
    // Fill every entry, so the next read reuses a data area that still holds
    // another block's bytes; the table's last block is short.
    for (uint32_t b = 10; b < 10 + 126; ++b)
        ASSERT_EQ(ReadCachedByte(KPKP, 0, b, 0), Signed(table[b * TB_BLOCK_SIZE]));
    const uint32_t last = uint32_t(table.size() / TB_BLOCK_SIZE);
    const uint32_t held = uint32_t(table.size() % TB_BLOCK_SIZE);
    ASSERT_GT(held, 0u);
    EXPECT_EQ(ReadCachedByte(KPKP, 0, last, held - 1), Signed(table[size_t(last) * TB_BLOCK_SIZE + held - 1]));
    for (uint32_t offset : {held, held + 1, 8191u})
        EXPECT_EQ(ReadCachedByte(KPKP, 0, last, offset), TB_VALUE_UNAVAILABLE) << offset;
    EXPECT_EQ(ReadCachedByte(KPKP, 0, last + 1, 0), TB_VALUE_UNAVAILABLE);

    // A file cut after its registration is another file by now: nothing read
    // from it is served, not even the bytes it still holds, and its table is
    // dropped until the next pass checks it.
    ASSERT_EQ(truncate(dir.File("kpkp.nbw").c_str(), 3 * TB_BLOCK_SIZE + 100), 0);
    for (uint32_t offset : {99u, 100u, 5000u})
        EXPECT_EQ(ReadCachedByte(KPKP, 0, 3, offset), TB_VALUE_UNAVAILABLE) << offset;
    EXPECT_FALSE(TablebaseRegistered(KPKP, 0));
    EXPECT_EQ(ReadTableValue(KPKP, 0, 5 * TB_BLOCK_SIZE), TB_VALUE_UNAVAILABLE);
}

TEST(BlockCache, AFailedReadUnregistersOnlyThatSlot) {
    cTempDir dir("fail");
    AddFixture(dir, "kqk.nbw");
    AddFixture(dir, "kqk.nbb");
    ASSERT_EQ(InitOn(dir.Path(), 1), 3);
    ASSERT_EQ(unlink(dir.File("kqk.nbw").c_str()), 0);
    const uint64_t reads = tbCacheStats.blockReads;
    EXPECT_EQ(ReadTableValue(KQK, 0, 100), TB_VALUE_UNAVAILABLE);
    EXPECT_FALSE(TablebaseRegistered(KQK, 0));
    EXPECT_EQ(ReadTableValue(KQK, 0, 100), TB_VALUE_UNAVAILABLE);
    EXPECT_EQ(tbCacheStats.blockReads, reads);
    EXPECT_TRUE(TablebaseRegistered(KQK, 1));
    EXPECT_NE(ReadTableValue(KQK, 1, 100), TB_VALUE_UNAVAILABLE);
    // The next initialisation starts afresh: the slot is gone for good now.
    EXPECT_EQ(InitOn(dir.Path(), 1), 3);
    EXPECT_FALSE(TablebaseRegistered(KQK, 0));
}

TEST(BlockCache, CompressedTablesReadThroughTheDecoder) {
    cTempDir dir("emd");
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    WriteFile(dir.File("kpk.nbb.emd"), StoredEmdFile(table));
    ASSERT_EQ(InitOn(dir.Path(), 1), 3);
    for (uint32_t index : {0u, 4095u, 8192u, 84011u})
        EXPECT_EQ(ReadTableValue(KPK, 1, index), TbByteToValue(Signed(table[index]))) << index;
    // A block whose bytes are gone from the file disables the table without a word.
    ASSERT_EQ(truncate(dir.File("kpk.nbb.emd").c_str(), 2000), 0);
    EXPECT_EQ(ReadTableValue(KPK, 1, 5 * TB_BLOCK_SIZE), TB_VALUE_UNAVAILABLE);
    EXPECT_FALSE(TablebaseRegistered(KPK, 1));
}

// A compressed table whose header passes and whose blocks cannot be decoded
// is dropped by the first read; from the next pass on it is named (once while
// the file stays the same, again after a pass that did not meet it) and left
// out, so the tables in use change once, not at every pass. A good file put
// in its place is taken by the next pass.
TEST(BlockCache, ATableWithAnUnreadableBlockStaysOutUntilItsFileChanges) {
    cTempDir dir("unreadable"), other("other");
    const std::string path = dir.File("kpk.nbb.emd");
    WriteFile(path, UnreadableEmdFile(FixtureBytes("kpk", 1)));
    AddFixture(dir, "krk.nbw");
    const cChildResult r = RunInChild([&] {
        uint32_t version = TablebaseSetVersion();
        const auto state = [&] {
            printf("%d %u %d|", TablebaseRegistered(KPK, 1) ? 1 : 0, TablebaseFolders()[0].files,
                   TablebaseSetVersion() != version ? 1 : 0);
            version = TablebaseSetVersion();
        };
        const auto pass = [&](const std::string& list) {
            InitOn(list, 1);
            state();
        };
        pass(dir.Path());
        const uint64_t reads = tbCacheStats.blockReads;
        printf("%d ", ReadTableValue(KPK, 1, 100) == TB_VALUE_UNAVAILABLE ? 1 : 0);
        state();
        pass(dir.Path());
        pass(dir.Path());
        printf("%d|", int(tbCacheStats.blockReads - reads));  // no pass reads a block
        pass(other.Path());
        pass(dir.Path());
        WriteFile(path, StoredEmdFile(FixtureBytes("kpk", 1)));
        pass(dir.Path());
        printf("%d", ReadTableValue(KPK, 1, 100) == TbByteToValue(Signed(FixtureBytes("kpk", 1)[100])) ? 1 : 0);
    });
    EXPECT_EQ(r.exitCode, 0);
    const std::string named = "info string Imposible leer el archivo " + path + " - No se ha podido cargar el bloque 0\n";
    const std::string one = "info string 1 tablebase file in " + dir.Path() + "\n";
    EXPECT_EQ(r.output, "info string 2 tablebase files in " + dir.Path() + "\n1 2 1|" +  // taken: its header is good
                            "1 0 2 1|" +              // the read fails: dropped
                            named + one + "0 1 1|" +  // named, left out
                            "0 1 0|" +                // the same file: nothing said, nothing changes
                            "0|" +                    //
                            "info string no tablebase files in " + other.Path() + "\n0 0 1|" +
                            named + one + "0 1 1|" +  // not met by the last pass: named again, still out
                            "info string 2 tablebase files in " + dir.Path() + "\n1 2 1|" + "1");
}

// Every "go" runs a pass over the folders. A pass over files that have not
// changed opens none of them and keeps the blocks cached from them. A file
// whose times alone moved (touched, linked, or the same bytes moved in over
// it) is checked by its content key: its header is not read again, and its
// registration, block index and cached blocks stay; a block not cached yet
// is read from the file as it is now. A file whose content changed is read
// again, and no block cached from it is served after. A raw kqk table beside
// it stays as it is throughout.
TEST(BlockCache, APassOverUnchangedFilesReadsNoneOfThemAndKeepsTheirBlocks) {
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const std::vector<uint8_t> draws(table.size(), 0);
    // An entry the draws change: a win or a loss in the fixture; and one of
    // another block, never cached before the change.
    const uint32_t index = FirstWinOrLoss(table, 4096);
    ASSERT_LT(index, table.size());
    const uint32_t uncached = index + 3 * TB_BLOCK_SIZE;
    ASSERT_LT(uncached, table.size());
    const int32_t won = TbByteToValue(Signed(table[index]));
    const int32_t asFile = TbByteToValue(Signed(table[uncached]));
    struct cChange {
        const char* what;
        std::function<void(const std::string&)> change;
        uint64_t checks;   // files opened by the next pass
        uint64_t headers;  // whole headers it reads
        bool moved;        // the set of tables in use changed
        int32_t value;     // what the entry reads after the pass
        uint64_t reads;    // blocks read for it
        int32_t later;     // what the uncached entry reads then
    };
    const auto touch = [](const std::string& p) {
        const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    };
    const cChange changes[] = {
        {"nothing", [](const std::string&) {}, 0, 0, false, won, 0, asFile},
        {"touched", touch, 1, 0, false, won, 0, asFile},
        {"given a new hard link", [](const std::string& p) { ASSERT_EQ(link(p.c_str(), (p + ".bak").c_str()), 0); },
         1, 0, false, won, 0, asFile},
        {"replaced by a copy of its bytes",
         [&](const std::string& p) {
             WriteFile(p + ".new", StoredEmdFile(table));
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
         },
         1, 0, false, won, 0, asFile},
        {"rewritten in place with draws", [&](const std::string& p) { WriteFile(p, StoredEmdFile(draws)); }, 1, 1,
         true, 0, 1, 0},
        {"rewritten in place with draws, then touched",
         [&](const std::string& p) {
             WriteFile(p, StoredEmdFile(draws));
             touch(p);
         },
         1, 1, true, 0, 1, 0},
        {"replaced by a file of draws",
         [&](const std::string& p) {
             WriteFile(p + ".new", StoredEmdFile(draws));
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
         },
         1, 1, true, 0, 1, 0},
        {"cut short", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 3000), 0); }, 1, 1, true,
         TB_VALUE_UNAVAILABLE, 0, TB_VALUE_UNAVAILABLE},
        {"removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, 0, 0, true,
         TB_VALUE_UNAVAILABLE, 0, TB_VALUE_UNAVAILABLE},
    };
    for (const cChange& c : changes) {
        SCOPED_TRACE(c.what);
        cTempDir dir("unchanged");
        const std::string path = dir.File("kpk.nbb.emd");
        WriteFile(path, StoredEmdFile(table));
        AddFixture(dir, "kqk.nbw");
        const cChildResult r = RunInChild([&] {
            InitOn(dir.Path(), 1);
            const cTbBlockIndex* index0 = tbClasses[KPK].blockIndex[1];
            const int32_t queen = ReadTableValue(KQK, 0, 1000);
            printf("%d|", ReadTableValue(KPK, 1, index) == won ? 1 : 0);
            uint64_t checks = tbFileChecks, headers = tbCompressedCount;
            const uint32_t version = TablebaseSetVersion();
            InitOn(dir.Path(), 1);  // nothing changed
            uint64_t reads = tbCacheStats.blockReads;
            printf("%d %d %d %d %d|", int(tbFileChecks - checks), int(tbCompressedCount - headers),
                   TablebaseSetVersion() != version ? 1 : 0, tbClasses[KPK].blockIndex[1] == index0 ? 1 : 0,
                   ReadTableValue(KPK, 1, index) == won && tbCacheStats.blockReads == reads ? 1 : 0);
            c.change(path);
            checks = tbFileChecks;
            headers = tbCompressedCount;
            InitOn(dir.Path(), 1);
            reads = tbCacheStats.blockReads;
            const int32_t value = ReadTableValue(KPK, 1, index);
            printf("%d %d %d %d %d", int(tbFileChecks - checks), int(tbCompressedCount - headers),
                   TablebaseSetVersion() != version ? 1 : 0, value == c.value ? 1 : 0,
                   int(tbCacheStats.blockReads - reads));
            printf(" %d", ReadTableValue(KPK, 1, uncached) == c.later ? 1 : 0);
            printf(" %d", ReadTableValue(KQK, 0, 1000) == queen ? 1 : 0);
        });
        EXPECT_EQ(r.exitCode, 0);
        // What the passes say of the folder and the bad file aside.
        std::string state = r.output;
        for (size_t at; (at = state.find("info string ")) != std::string::npos;)
            state.erase(at, state.find('\n', at) + 1 - at);
        EXPECT_EQ(state, "1|0 0 0 1 1|" + std::to_string(c.checks) + " " + std::to_string(c.headers) +
                             (c.moved ? " 1" : " 0") + " 1 " + std::to_string(c.reads) + " 1 1")
            << r.output;
    }
}

// A table file changed while a search runs (no pass between): its blocks
// cached before the change still serve the old table, which is whole; no
// block is read from it after the change, since the bytes there may be the
// new file's, read through the old file's block index. Its table is dropped
// without a verdict on the file, and the next pass judges the file as it is
// then: a good one is taken, a bad one named for what it is.
TEST(BlockCache, AFileChangedSinceItsPassIsNotReadAndNotCalledDamaged) {
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const std::vector<uint8_t> draws(table.size(), 0);
    const uint32_t cached = 100, later = 5 * TB_BLOCK_SIZE + 100;
    struct cChange {
        const char* what;
        std::function<void(const std::string&)> change;
        const char* named;       // the message of the next pass, "" for none
        int32_t laterAfterPass;  // the later entry after the next pass
    };
    const cChange changes[] = {
        {"rewritten in place with draws, blocks laid out alike",
         [&](const std::string& p) { WriteFile(p, StoredEmdFile(draws)); }, "", 0},
        {"replaced by a file of draws",
         [&](const std::string& p) {
             WriteFile(p + ".new", StoredEmdFile(draws));
             ASSERT_EQ(rename((p + ".new").c_str(), p.c_str()), 0);
         },
         "", 0},
        {"cut short", [](const std::string& p) { ASSERT_EQ(truncate(p.c_str(), 3 * TB_BLOCK_SIZE), 0); },
         " - Error de lectura", TB_VALUE_UNAVAILABLE},
        {"removed", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()), 0); }, "", TB_VALUE_UNAVAILABLE},
    };
    for (const cChange& c : changes) {
        SCOPED_TRACE(c.what);
        cTempDir dir("changed");
        const std::string path = dir.File("kpk.nbb.emd");
        WriteFile(path, StoredEmdFile(table));
        const cChildResult r = RunInChild([&] {
            InitOn(dir.Path(), 1);
            const int32_t old = ReadTableValue(KPK, 1, cached);
            c.change(path);
            printf("%d ", ReadTableValue(KPK, 1, cached) == old ? 1 : 0);  // from the cache
            printf("%d ", ReadTableValue(KPK, 1, later) == TB_VALUE_UNAVAILABLE ? 1 : 0);
            printf("%d|", TablebaseRegistered(KPK, 1) ? 1 : 0);
            InitOn(dir.Path(), 1);
            printf("%d", ReadTableValue(KPK, 1, later) == c.laterAfterPass ? 1 : 0);
        });
        EXPECT_EQ(r.exitCode, 0);
        const std::string folder = "info string 1 tablebase file in " + dir.Path() + "\n";
        std::string said = *c.named ? "info string Imposible leer el archivo " + path + c.named + "\n" : "";
        if (c.laterAfterPass != 0) said += "info string no tablebase files in " + dir.Path() + "\n";
        EXPECT_EQ(r.output, folder + "1 1 0|" + said + "1");
    }
}

namespace {

// Writes bytes over the start of an existing file, in place, as a downloader
// or "dd conv=notrunc" does: the file keeps its inode and (for bytes no
// longer than it) its size.
void Overwrite(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    close(fd);
}

int64_t RealTimeNs() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A change a check of a table file meets between its reading and its
// measuring (tbCheckSeam.afterRead), once.
struct cChangeInCheck {
    std::string path;
    std::function<void(const std::string&)> change;
};
cChangeInCheck changeInCheck;

void ChangeOnce(const char* path) {
    if (changeInCheck.path != path) return;
    changeInCheck.path.clear();
    changeInCheck.change(path);
}

}  // namespace

// A good table file rewritten in place by another good table of its size,
// where the file's times cannot tell: within one tick of its times (frozen
// here, as on a file system whose clock ticks too coarsely), or while a
// check reads it. No block is ever called damaged for it, nothing read
// through the old block index after the rewrite is kept, and the next pass
// takes the new table: every entry then reads as a freshly started engine
// reads it, and no block cached from the old content serves. Once the file
// has been left alone for the grain of its times, one more pass reads it and
// the passes after it read none.
TEST(BlockCache, AGoodTableRewrittenUnseenIsNeverCalledDamaged) {
    // The two tables: kpk's values stored, and draws compressed and padded to
    // the same size (bytes past the last block are never read).
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const std::vector<uint8_t> stored = StoredEmdFile(table);
    std::vector<uint8_t> draws = emdtest::CompressToBytes(std::vector<uint8_t>(table.size(), 0));
    ASSERT_LT(draws.size(), stored.size());
    draws.resize(stored.size(), 0);
    uint32_t win = 0;  // an entry the two tables differ at
    while (TbByteToValue(Signed(table[win])) == 0 || TbByteToValue(Signed(table[win])) == TB_VALUE_UNAVAILABLE)
        ++win;
    enum eWhen { DURING_CHECK, AFTER_PASS };
    struct cCase {
        const char* what;
        eWhen when;
        bool frozen;       // the file's times do not move
        useconds_t delay;  // before a rewrite during the check
    };
    const cCase cases[] = {
        {"during a check, within one tick", DURING_CHECK, true, 0},
        {"during a check, its times moved", DURING_CHECK, false, 30000},
        {"after a pass, within one tick of the write before it", AFTER_PASS, true, 0},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        cTempDir dir("unseen");
        const std::string path = dir.File("kpk.nbb.emd");
        WriteFile(path, draws);
        const cChildResult r = RunInChild([&] {
            cCheckClock clock({c.frozen ? RealTimeNs() : 0, 0, ChangeOnce});
            changeInCheck = {c.when == DURING_CHECK ? path : "", [&](const std::string& p) {
                                 usleep(c.delay);  // the file's times then move
                                 Overwrite(p, stored);
                             }};
            InitOn(dir.Path(), 1);
            if (c.when == AFTER_PASS) {
                printf("%d ", ReadTableValue(KPK, 1, win) == 0 ? 1 : 0);  // the draw, cached
                Overwrite(path, stored);
            }
            // Whatever this search reads after the rewrite, it names nothing.
            for (uint32_t i = 0; i < table.size(); i += 97) ReadTableValue(KPK, 1, i);
            printf("|");
            const auto AsFresh = [&] {
                for (uint32_t i = 0; i < table.size(); ++i)
                    if (ReadTableValue(KPK, 1, i) != TbByteToValue(Signed(table[i]))) return 0;
                return 1;
            };
            InitOn(dir.Path(), 1);
            printf("%d %d ", AsFresh(), ReadTableValue(KPK, 1, win) == TbByteToValue(Signed(table[win])) ? 1 : 0);
            // The grain passes with the file left alone.
            tbCheckSeam.clockShiftNs = int64_t(3) * 1000000000;
            uint64_t checks = tbFileChecks;
            InitOn(dir.Path(), 1);
            printf("%d ", int(tbFileChecks - checks));
            checks = tbFileChecks;
            InitOn(dir.Path(), 1);
            InitOn(dir.Path(), 1);
            printf("%d %d", int(tbFileChecks - checks), AsFresh());
        });
        EXPECT_EQ(r.exitCode, 0);
        // The folder's lines aside (a file that changed while it was read is
        // left out of that pass), nothing is said.
        std::string state = r.output;
        for (const std::string& line : {"info string 1 tablebase file in " + dir.Path() + "\n",
                                        "info string no tablebase files in " + dir.Path() + "\n"})
            for (size_t at; (at = state.find(line)) != std::string::npos;) state.erase(at, line.size());
        EXPECT_EQ(state, std::string(c.when == AFTER_PASS ? "1 " : "") + "|1 1 1 0 1") << r.output;
    }
}

// A table in use whose file's times alone move (a `touch` over the set): in
// the grain of its times after the change every pass reads the file's
// content key, never its whole header; the registration, block index and
// cached blocks stay, and the set of tables in use does not change. Once
// the grain has passed, one more pass reads the key, and the passes after it
// read nothing.
TEST(BlockCache, ATableWhoseTimesAloneMovedKeepsItsBlocksThroughTheGrain) {
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const uint32_t entry = 5 * TB_BLOCK_SIZE + 100;
    cTempDir dir("touched");
    const std::string path = dir.File("kpk.nbb.emd");
    WriteFile(path, StoredEmdFile(table));
    const cChildResult r = RunInChild([&] {
        InitOn(dir.Path(), 1);  // the file is old: its check is final
        const cTbBlockIndex* index = tbClasses[KPK].blockIndex[1];
        const uint32_t version = TablebaseSetVersion();
        printf("%d|", ReadTableValue(KPK, 1, entry) == TbByteToValue(Signed(table[entry])) ? 1 : 0);
        // The checks' clock is the real one from here: the touch is recent.
        tbCheckSeam.clockShiftNs = 0;
        const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        const auto pass = [&] {
            const uint64_t checks = tbFileChecks, headers = tbCompressedCount, reads = tbCacheStats.blockReads;
            InitOn(dir.Path(), 1);
            const bool same = ReadTableValue(KPK, 1, entry) == TbByteToValue(Signed(table[entry])) &&
                              tbCacheStats.blockReads == reads && tbClasses[KPK].blockIndex[1] == index &&
                              TablebaseSetVersion() == version;
            printf("%d %d %d|", int(tbFileChecks - checks), int(tbCompressedCount - headers), same ? 1 : 0);
        };
        pass();
        pass();
        tbCheckSeam.clockShiftNs = int64_t(3) * 1000000000;  // the grain passes
        pass();
        pass();
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "info string 1 tablebase file in " + dir.Path() + "\n1|1 0 1|1 0 1|1 0 1|0 0 1|");
}

namespace {

// What a user, a backup or a package update does to a table file that keeps
// its bytes: its status moves (a status change time moves by the system
// clock's tick: each change waits one out). A copy moved in over the file
// (rsync, install, `cp -p` and `mv`) is another file of the same bytes.
void SleepOneTick() { usleep(20000); }
void TouchTo(const std::string& path, time_t seconds) {
    SleepOneTick();
    const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
void ChangeMode(const std::string& path) {
    SleepOneTick();
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
}
void LinkBeside(const std::string& path) {
    SleepOneTick();
    static int links = 0;
    const std::string beside = path + ".bak" + std::to_string(++links);
    ASSERT_EQ(link(path.c_str(), beside.c_str()), 0);
}
void MoveCopyIn(const std::string& path) {
    SleepOneTick();
    CopyFile(path, path + ".tmp");
    ASSERT_EQ(rename((path + ".tmp").c_str(), path.c_str()), 0);
}

// Files this process holds open that are no longer under any name.
int DeletedFilesHeldOpen() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.size() > 10 && target.compare(target.size() - 10, 10, " (deleted)") == 0) ++count;
    }
    return count;
}

// Whether the block cache's handle on the slot's table, if it holds one, is
// on the file now under the name.
bool HandleOnFileUnderName(uint32_t id, uint32_t slot, const std::string& path) {
    FILE* file = tbClasses[id].file[slot];
    if (file == nullptr) return true;
    struct stat open, named;
    return fstat(fileno(file), &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

// A table in use whose file's status moves during a search, with no pass
// between, while the file under its name keeps the table's bytes: the table
// stays in use for the rest of the search with its cached blocks, a block
// not cached yet is read from the file under the name, the set of tables in
// use does not change, and no file no longer under the name is held open.
// The next pass keeps all that and reads no whole header. A raw table, whose
// content no check reads, is dropped for the search, as any table whose file
// changed, and taken again by the next pass; the handle on a file moved over
// goes with that pass.
TEST(BlockCache, ATableWhoseFileKeepsItsBytesStaysInUseThroughASearch) {
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const uint32_t cached = 100;
    // An entry of a later block with a value, never cached before the change.
    const uint32_t later = FirstWinOrLoss(table, 5 * TB_BLOCK_SIZE);
    ASSERT_LT(later, table.size());
    const int32_t laterValue = TbByteToValue(Signed(table[later]));
    struct cChange {
        const char* what;
        bool raw;
        std::function<void(const std::string&)> change;
        const char* state;  // during the search | after the next pass
    };
    const cChange changes[] = {
        {"touched", false, [](const std::string& p) { TouchTo(p, 1000000000); }, "1 1 1 1 1|1 0 1 1 1"},
        {"its mode changed", false, ChangeMode, "1 1 1 1 1|1 0 1 1 1"},
        {"given a new hard link", false, LinkBeside, "1 1 1 1 1|1 0 1 1 1"},
        {"replaced by a copy of its bytes", false, MoveCopyIn, "1 1 1 1 1|1 0 1 1 1"},
        {"raw, touched", true, [](const std::string& p) { TouchTo(p, 1000000000); }, "1 0 0 0 1|0 0 1 1 1"},
        {"raw, replaced by a copy of its bytes", true, MoveCopyIn, "1 0 0 0 0|0 0 1 1 1"},
    };
    for (const cChange& c : changes) {
        SCOPED_TRACE(c.what);
        cTempDir dir("kept-bytes");
        const std::string path = dir.File(c.raw ? "kpk.nbb" : "kpk.nbb.emd");
        WriteFile(path, c.raw ? table : StoredEmdFile(table));
        const cChildResult r = RunInChild([&] {
            InitOn(dir.Path(), 1);
            const int32_t cachedValue = ReadTableValue(KPK, 1, cached);  // opens the file
            const uint32_t version = TablebaseSetVersion();
            const int deleted = DeletedFilesHeldOpen();
            c.change(path);
            // The search reads on.
            printf("%d ", ReadTableValue(KPK, 1, later) == (c.raw ? TB_VALUE_UNAVAILABLE : laterValue) ? 1 : 0);
            printf("%d %d ", TablebaseRegistered(KPK, 1) ? 1 : 0, TablebaseSetVersion() == version ? 1 : 0);
            uint64_t reads = tbCacheStats.blockReads;
            printf("%d ", ReadTableValue(KPK, 1, cached) == cachedValue && tbCacheStats.blockReads == reads ? 1 : 0);
            printf("%d|", DeletedFilesHeldOpen() == deleted ? 1 : 0);
            const uint64_t headers = tbCompressedCount;
            InitOn(dir.Path(), 1);
            printf("%d %d ", TablebaseSetVersion() == version ? 1 : 0, int(tbCompressedCount - headers));
            printf("%d ", ReadTableValue(KPK, 1, later) == laterValue ? 1 : 0);
            printf("%d %d", DeletedFilesHeldOpen() == deleted ? 1 : 0, HandleOnFileUnderName(KPK, 1, path) ? 1 : 0);
        });
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.output, "info string 1 tablebase file in " + dir.Path() + "\n" + c.state);
    }
}

// A pass checks a table in use by its content key (its file's times moved
// since the last pass), and the file's status moves again while it does, as
// under a backup that links or copies the set over itself: the key is read
// once more from the file under the name, and when that reading finds the
// same key undisturbed, the file is the table it was. The folder's count and
// the set of tables in use hold, and no whole header is read. A file written
// with other content during the check is not taken: left out of that pass
// with nothing said, it is taken as it is by the next.
TEST(BlockCache, ATableWhoseStatusMovesWhileItsKeyIsReadIsTakenAsItWas) {
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const std::vector<uint8_t> draws(table.size(), 0);
    const uint32_t entry = FirstWinOrLoss(table, 4096);
    ASSERT_LT(entry, table.size());
    const int32_t won = TbByteToValue(Signed(table[entry]));
    struct cCase {
        const char* what;
        std::function<void(const std::string&)> change;
        bool taken;
    };
    const cCase cases[] = {
        {"touched", [](const std::string& p) { TouchTo(p, 2000000000); }, true},
        {"its mode changed", ChangeMode, true},
        {"given a new hard link", LinkBeside, true},
        {"replaced by a copy of its bytes", MoveCopyIn, true},
        {"rewritten in place with draws",
         [&](const std::string& p) {
             SleepOneTick();
             WriteFile(p, StoredEmdFile(draws));
         },
         false},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        cTempDir dir("moved-in-check");
        const std::string path = dir.File("kpk.nbb.emd");
        WriteFile(path, StoredEmdFile(table));
        const cChildResult r = RunInChild([&] {
            cCheckClock clock({0, SETTLED_CLOCK_SHIFT_NS, ChangeOnce});
            InitOn(dir.Path(), 1);
            const uint32_t version = TablebaseSetVersion();
            TouchTo(path, 1000000000);  // the next pass checks the file by its key
            changeInCheck = {path, c.change};
            const uint64_t checks = tbFileChecks, headers = tbCompressedCount;
            InitOn(dir.Path(), 1);
            printf("%d %d %d %d ", TablebaseRegistered(KPK, 1) ? 1 : 0, TablebaseSetVersion() == version ? 1 : 0,
                   int(tbFileChecks - checks), int(tbCompressedCount - headers));
            printf("%d|", ReadTableValue(KPK, 1, entry) == (c.taken ? won : TB_VALUE_UNAVAILABLE) ? 1 : 0);
            InitOn(dir.Path(), 1);
            printf("%d %d", TablebaseRegistered(KPK, 1) ? 1 : 0, ReadTableValue(KPK, 1, entry) == (c.taken ? won : 0));
        });
        EXPECT_EQ(r.exitCode, 0);
        const std::string one = "info string 1 tablebase file in " + dir.Path() + "\n";
        const std::string none = "info string no tablebase files in " + dir.Path() + "\n";
        EXPECT_EQ(r.output, c.taken ? one + "1 1 1 0 1|1 1" : one + none + "0 0 1 0 1|" + one + "1 1");
    }
}

// `cp` opens the file it copies over cut to nothing; for a moment a stat then
// sees the file empty with its old times, which date the change seconds back.
// A pass that sees a file change while its times stay (landed here through
// frozen times) leaves the file out and names nothing until the grain has
// passed since it first saw it so; a good file back within the grain is
// taken again, and a file that stays bad is named once after it.
TEST(BlockCache, AChangeItsTimesDoNotDateIsJudgedOnlyAfterTheGrain) {
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    const std::vector<uint8_t> good = StoredEmdFile(table);
    struct cCase {
        const char* what;
        bool mended;        // the good bytes are back before the grain has passed
        const char* named;  // said once the grain has passed, "" for nothing
    };
    const cCase cases[] = {
        {"cut to nothing, then copied whole within the grain", true, ""},
        {"cut to nothing, and left so", false, " - Error de lectura"},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.what);
        cTempDir dir("undated");
        const std::string path = dir.File("kpk.nbb.emd");
        WriteFile(path, good);
        const cChildResult r = RunInChild([&] {
            // Every file's times read as one instant an hour back.
            cCheckClock clock({RealTimeNs(), SETTLED_CLOCK_SHIFT_NS, nullptr});
            const auto pass = [&] {
                InitOn(dir.Path(), 1);
                printf("%d|", TablebaseRegistered(KPK, 1) ? 1 : 0);
            };
            pass();
            ASSERT_EQ(truncate(path.c_str(), 0), 0);
            pass();
            pass();
            if (c.mended) WriteFile(path, good);
            pass();
            tbCheckSeam.clockShiftNs += int64_t(3) * 1000000000;  // the grain passes
            pass();
            pass();
        });
        EXPECT_EQ(r.exitCode, 0);
        const std::string one = "info string 1 tablebase file in " + dir.Path() + "\n";
        const std::string none = "info string no tablebase files in " + dir.Path() + "\n";
        const std::string named = *c.named ? "info string Imposible leer el archivo " + path + c.named + "\n" : "";
        EXPECT_EQ(r.output, c.mended ? one + "1|" + none + "0|0|" + one + "1|1|1|"
                                     : one + "1|" + none + "0|0|0|" + named + "0|0|");
    }
}

// A change of NalimovCache makes a new cache: its blocks are read again, the
// table files are not.
TEST(BlockCache, ANewCacheSizeReadsBlocksAgainButNoFile) {
    cTempDir dir("resize");
    const std::vector<uint8_t>& table = FixtureBytes("kpk", 1);
    WriteFile(dir.File("kpk.nbb.emd"), StoredEmdFile(table));
    ASSERT_EQ(InitOn(dir.Path(), 1), 3);
    const int32_t value = ReadTableValue(KPK, 1, 100);
    const uint64_t checks = tbFileChecks;
    const uint32_t version = TablebaseSetVersion();
    InitOn(dir.Path(), 2);
    EXPECT_EQ(TablebaseCacheEntries(), 253u);
    const uint64_t reads = tbCacheStats.blockReads;
    EXPECT_EQ(ReadTableValue(KPK, 1, 100), value);
    EXPECT_EQ(tbCacheStats.blockReads - reads, 1u);
    EXPECT_EQ(tbFileChecks, checks);
    EXPECT_EQ(TablebaseSetVersion(), version);
}

TEST(BlockCache, KppkpOverridesNeverTouchTheFile) {
    cTempDir dir("kppkp");
    WriteSparseFile(dir.File("kppkp.nbw"), tbClasses[KPPKP].positions[0]);
    WriteSparseFile(dir.File("kppkp.nbb"), tbClasses[KPPKP].positions[1]);
    PokeFile(dir.File("kppkp.nbw"), 56802428, {5});
    PokeFile(dir.File("kppkp.nbb"), 56802428, {5});
    ASSERT_EQ(InitOn(dir.Path(), 1), 5);
    const uint64_t reads = tbCacheStats.blockReads;
    for (uint32_t index : KPPKP_OVERRIDES) EXPECT_EQ(ReadTableValue(KPPKP, 1, index), -32639);
    EXPECT_EQ(tbCacheStats.blockReads, reads);
    EXPECT_EQ(ReadTableValue(KPPKP, 0, 56802428), 5 + 32640);
    EXPECT_EQ(ReadTableValue(KPPKP, 1, 56802429), 0);
}

TEST(BlockCache, SixteenBitEntriesAndFilePositionsPastFourGigabytes) {
    cTempDir dir("wide");
    const std::string path = dir.File("krnknn.nbw");
    WriteSparseFile(path, uint64_t(tbClasses[KRNKNN].positions[0]) * 2);
    const uint32_t far = 2147483653u;   // 2^31 + 5: byte offset past 4 GB
    const uint32_t last = tbClasses[KRNKNN].positions[0] - 1;
    PokeFile(path, uint64_t(far) * 2, {0x01, 0x80});
    PokeFile(path, uint64_t(far + 1) * 2, {0xFF, 0x7F});
    PokeFile(path, uint64_t(far + 2) * 2, {0x34, 0x12});
    PokeFile(path, uint64_t(last) * 2, {0xFE, 0xFF});
    ASSERT_EQ(InitOn(dir.Path(), 1), 6);
    EXPECT_EQ(ReadTableValue(KRNKNN, 0, far), -32767);
    EXPECT_EQ(ReadTableValue(KRNKNN, 0, far + 1), TB_VALUE_UNAVAILABLE);
    EXPECT_EQ(ReadTableValue(KRNKNN, 0, far + 2), 0x1234);
    EXPECT_EQ(ReadTableValue(KRNKNN, 0, last), -2);
    EXPECT_EQ(ReadTableValue(KRNKNN, 0, last + 1), TB_VALUE_UNAVAILABLE);
    EXPECT_EQ(ReadTableValue(KRNKNN, 0, 0), 0);
    EXPECT_EQ(ReadTableValue(KRNKNN, 1, 0), TB_VALUE_UNAVAILABLE);  // no ".nbb"
}

TEST(BlockCache, CacheAllocationFailureSwitchesProbingOff) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
#else
    cTempDir dir("nomem");
    AddFixture(dir, "kqk.nbw");
    const cChildResult r = RunInChild([&] {
        InitOn(dir.Path(), 1);  // builds the tables the registration needs
        FILE* statm = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1) _exit(3);
        fclose(statm);
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(48) << 20);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        const uint32_t withCache = TablebaseSetVersion();
        const int32_t result = InitOn(dir.Path(), 128);  // 128 MB cannot fit
        printf("%d %d", result, nalimov.maxPieces);
        int32_t score = 0;
        const uint32_t counts[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
        cTbPieceSquares white{}, black{};
        white.square[TB_SLOT_QUEEN] = 18;
        white.square[TB_SLOT_KING] = 4;
        black.square[TB_SLOT_KING] = 60;
        printf(" %d", nalimov.ProbeSquares(counts, white, black, 0, &score) ? 1 : 0);
        // The tables are out of use once: the same size failing again neither
        // says so again nor counts as another change.
        const uint32_t withoutCache = TablebaseSetVersion();
        printf(" %d", InitOn(dir.Path(), 128));
        printf(" %d%d", withoutCache != withCache, TablebaseSetVersion() != withoutCache);
        printf(" %d", InitOn(dir.Path(), 1));  // a small cache fits again: back in use
        printf(" %d", TablebaseSetVersion() != withoutCache);
    });
    EXPECT_EQ(r.exitCode, 0);
    // The folder is spoken of at the first Init only (the list stays the same).
    EXPECT_EQ(r.output, "info string 1 tablebase file in " + dir.Path() +
                            "\ninfo string NalimovCache 128 MB cannot be allocated: the tablebases are not used "
                            "until a smaller NalimovCache is set\n0 0 0 0 10 3 1");
#endif
}
