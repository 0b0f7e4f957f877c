// Endgame tablebase access: the tablebase object with its probe, the class
// registry of the 178 material classes and their table files, the material
// lookup, and the block cache that serves every table read.
//
// Squares handed to the index functions are rank * 8 + file from white's side.
// Table indexes are unsigned 32-bit numbers; file positions are 64-bit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tablebase/index/tbindex.h"  // cTbPieceSquares, TbIndexFn, TbAlloc

struct cPosition;
struct cTbBlockIndex;  // compressed-file block index (tablebase/emd.h)

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Decoded bytes per table block, raw or compressed.
inline constexpr uint32_t TB_BLOCK_SIZE = 8192;
// A table byte 127, a read beyond what the file held, or a block that failed.
inline constexpr int32_t TB_VALUE_UNAVAILABLE = 32767;

inline constexpr uint32_t TB_FLAG_SYMMETRIC = 1;  // own colour mirror: only slot 0 has a table
inline constexpr uint32_t TB_FLAG_16BIT = 2;      // two bytes per entry, low byte first

// The default of the NalimovPath option; cNalimov::Init says nothing of it
// unless tables or bad files are found there.
inline constexpr const char* TB_DEFAULT_PATH_LIST = "c:\\tb";

inline constexpr uint32_t TB_CLASS_COUNT = 178;   // ids 1..178; record 0 is a placeholder
inline constexpr uint32_t TB_CACHE_BUCKETS = 32;  // bucket chains per class slot

// Cache sizing: the number of entries of a B-byte cache is B / 8260, the
// size a 32-byte header plus an 8228-byte data area once took. The data area
// holds one block and 36 bytes of slack for the block decoder's over-writes.
inline constexpr uint32_t TB_CACHE_ENTRY_BUDGET = 8260;
inline constexpr uint32_t TB_CACHE_DATA_BYTES = 8228;
// The NalimovCache option is clamped to this range (megabytes).
inline constexpr int32_t TB_CACHE_MIN_MB = 1;
inline constexpr int32_t TB_CACHE_MAX_MB = 128;

// Kppkp (class 36), slot 1: seven entries that are never read from the file.
inline constexpr uint32_t TB_KPPKP_ID = 36;
inline constexpr int32_t TB_KPPKP_OVERRIDE_VALUE = -32639;
inline constexpr uint32_t KPPKP_OVERRIDES[7] = {56802428, 56811076, 56849992, 56858640,
                                                59592489, 67775659, 71071628};

// ---------------------------------------------------------------------------
// Block cache entry and class record
// ---------------------------------------------------------------------------

struct cTbCacheEntry {
    uint32_t classId;           // class of the cached block
    uint32_t slot;              // table slot (0 for symmetric classes)
    uint32_t block;             // block number within the table
    uint32_t valid;             // bytes of the block actually read or decoded
    cTbCacheEntry* older;       // toward the least recently used end; next free entry
    cTbCacheEntry* newer;       // toward the most recently used end
    cTbCacheEntry* bucketNext;  // next entry of the same bucket chain
    cTbCacheEntry* bucketPrev;  // previous entry of the same bucket chain (null at the head)
    uint8_t* data;              // TB_CACHE_DATA_BYTES of block data
};

// One material class. id, flags, indexFn, name and positions are constant;
// the rest is the registration of the class's table files.
struct cTbClassDesc {
    uint32_t id;                 // 1..178, the record's place in tbClasses
    uint32_t flags;              // TB_FLAG_SYMMETRIC | TB_FLAG_16BIT
    TbIndexFn indexFn[2];        // slot 0: first side to move; slot 1: second side to move
                                 // (null only in the placeholder record 0)
    char name[8];                // "kqk", "kbnknn", ...
    uint32_t positions[2];       // entries of the slot's table
    std::string path[2];         // registered file of the slot; empty = not registered
    FILE* file[2];               // open on first use by the block cache
    cTbBlockIndex* blockIndex[2];  // compressed tables only; owned
    cTbCacheEntry* buckets[2][TB_CACHE_BUCKETS];  // bucket chain heads of the block cache
};

// Records 0..178; record 0 ("kk") is never used.
extern cTbClassDesc tbClasses[TB_CLASS_COUNT + 1];

// Compressed table headers read since start-up; never reset.
extern uint32_t tbCompressedCount;
// Table files opened and checked by the registration passes since start-up,
// for tests and benchmarks: a pass over files that have not changed opens
// none of them.
extern uint64_t tbFileChecks;
// Folder listings read by the registration passes since start-up, for tests
// and benchmarks: a pass over folders that have not changed reads none.
extern uint64_t tbFolderListings;

// For tests: how the checks of table files see time. With frozenTimeNs set,
// every table file's modification and status change times read as that
// instant (as on a file system whose clock ticks too coarsely to tell writes
// apart); clockShiftNs moves the clock the checks judge those times by; and
// afterRead, when set, runs in every check of a table file between its
// reading and its measuring, with the file's path. All off by default.
struct cTbCheckSeam {
    int64_t frozenTimeNs = 0;
    int64_t clockShiftNs = 0;
    void (*afterRead)(const char* path) = nullptr;
};
extern cTbCheckSeam tbCheckSeam;

// ---------------------------------------------------------------------------
// Registry (class table, material lookup, registration)
// ---------------------------------------------------------------------------

// Registers the tables of a list of directories separated by "," or ";" (an
// empty name is the working directory); a directory named twice ("", "."
// and "./" alike, or through a link) is scanned once. Returns 6, 5, 4, 3 or
// 0 by the highest registered class. A directory's names are listed again
// only when the directory itself has changed; each table file named there
// costs a stat. A table file that has not changed since its last check keeps
// its registration and block index without being opened; a new or changed
// one is checked. A check is final only when the file's last change was at
// least two seconds (the coarsest grain of file times) before it: until then
// each pass checks the file again (its cached blocks stay while it reads as
// the same content), and a file that changed while it was read is left out
// of that pass without a verdict. A file seen changed with its status change
// time as it was is judged only once two seconds have passed since a pass
// first saw it so. A compressed file good at its last check is checked again
// by its content key alone (header CRC and block count): while they and its
// size stay, its times may move without its header being read again or its
// table counting as changed (a file whose status moves while its key is read
// has it read once more from the file under its name). Cached blocks and
// open files stay while the set of tables in use does, and go when it
// changes. A table file that fails its checks (a raw file of the wrong size
// or that cannot be sought, a compressed file whose header fails or that
// ends before its last block, a file that cannot be opened, a file a block of
// which could not be read in a search) is left out and named once with "info string " and its message, in
// whichever directory it stands: the files of a slot that an earlier
// directory holds are checked too (once while they stay the same). A file
// whose header finds no memory is named and left out too, but tried again
// only after RetryTablesRefusedForMemory. Running out of memory never ends
// the pass: what finds none is left out. No block of a table is read.
int32_t InitTablebases(const char* pathList);
// Builds, once, what every pass reads: the enumeration tables, the material
// trie and the table file names. The engine calls it at start-up, so that no
// pass has to allocate them (running out of memory there is fatal).
void InitTablebaseStatics();
// Registers one class slot from one directory ("" = working directory): the
// first of the slot's four file names that holds a good table. True when the
// slot is registered (now or before), false when no good file exists there.
bool RegisterTable(const std::string& dir, uint32_t id, uint32_t slot);

// One directory of the list as the last InitTablebases scanned it, in list
// order, each directory once.
struct cTbFolderScan {
    std::string name;    // as written in the list; "." for an empty name
    bool exists;         // a directory of that name was there
    uint32_t files;      // table slots it holds a good file of, whether or not
                         // an earlier directory already gave the engine the slot
    std::string fault;   // the system's reason when the checks of the directory
                         // or of a name in it failed for another reason than
                         // "no such file" (the first such); "" otherwise
};
const std::vector<cTbFolderScan>& TablebaseFolders();
// The slot has a registered table (slot read as 0 for symmetric classes).
bool TablebaseRegistered(uint32_t id, uint32_t slot);
// Drops a slot's registration (after a failed read): counts as unregistered
// everywhere, and the set of tables in use has changed.
void UnregisterTable(uint32_t id, uint32_t slot);
// Drops a slot whose file opened but whose block could not be read, and keeps
// that verdict on the file while it stays the same: the next pass names it
// once and leaves it out, and so do the passes after it. After a check that
// was not final the slot is only dropped (the failure may be a write's).
void RejectUnreadableTable(uint32_t id, uint32_t slot, uint32_t block);
// The next pass tries again the table files that found no memory for their
// headers (memory may have been given back: a smaller hash table or cache).
void RetryTablesRefusedForMemory();
// Whether the last pass left a table file (or a folder) out for want of memory.
bool TablesRefusedForMemory();
// Whether the open file is still the one the slot's table was registered
// from, as it was then (slot already reduced): a block read from a file
// changed since is not used.
bool TableFileUnchanged(uint32_t id, uint32_t slot, FILE* file);
// After TableFileUnchanged found the slot's file changed: whether the file
// now under the table's name holds the same compressed table (its content
// key and size, read while the file stays as it is). If it does, the slot's
// open file becomes that one (the old handle is closed) and its registration
// follows the file as it is now: the table stays in use, with its block
// index and cached blocks. False, with nothing changed, for a raw table
// (no check reads its content), for other content, and for a file that
// cannot be opened or changed while its key was read.
bool FollowSameTableFile(uint32_t id, uint32_t slot);
// Whether the registered tables can be used (false while there is no block
// cache for them): unusable tables count as not in use, so the version moves
// when they stop being usable and again when they come back.
void SetTablebasesUsable(bool usable);
// The version of the set of tables in use: it moves when an InitTablebases
// pass registers another set than the pass before (a table taken or dropped,
// or taken from another file, a raw file that changed, or a compressed file
// of other content), when a table is
// dropped after a failed read and when the tables stop or start being
// usable. Scores made with one version's tables do not hold for another's; a
// pass that finds what the last one found keeps it.
uint32_t TablebaseSetVersion();
// Closes every open table file.
void CloseTablebaseFiles();
// Opens a table file for reading without blocking on special files; null on
// failure, with errno the reason, and for a directory, with errno 0.
FILE* OpenTableFile(const std::string& name);

// Material lookup: counts are pawns, knights, bishops, rooks, queens of one
// side, then of the other. +id for a class whose first side is the first five
// counts, -id with the sides exchanged, 0 for none (or more than four men).
void BuildMaterialTrie();
bool StoreMaterialLeaf(int32_t value, const uint32_t counts[10]);
int32_t FindTablebase(const uint32_t counts[10]);
bool RegisterMaterial(const cTbClassDesc& record);
void ParseTablebaseName(uint32_t counts[10], const char* name);
const char* CountNameLetters(uint32_t counts[5], const char* text);

// ---------------------------------------------------------------------------
// Block cache and table values
// ---------------------------------------------------------------------------

// Bytes of memory a cache of `bytes` needs: (bytes / 8260) entries, each a
// cTbCacheEntry header and a TB_CACHE_DATA_BYTES data area.
uint64_t TbCachePoolSize(uint64_t bytes);
// Takes buffer (TbCachePoolSize(bytes) bytes) as the cache and empties it.
// False (no cache) for fewer than 32 bytes.
bool InitTablebaseCache(uint8_t* buffer, uint64_t bytes);
// Empties the cache and closes every table file.
void ResetTablebaseCache();
// Stops using buffer as the cache if it is the current one (its owner is about
// to free it); touches no class record.
void ForgetTablebaseCache(const uint8_t* buffer);
// Entries of the current cache (0: no cache).
uint32_t TablebaseCacheEntries();
// The buffer the cache uses (null: no cache).
const uint8_t* TablebaseCacheBuffer();
// Value of entry index of the class slot's table, or TB_VALUE_UNAVAILABLE.
int32_t ReadTableValue(uint32_t id, uint32_t slot, uint32_t index);
// Signed byte at offset of a block (slot already reduced), or TB_VALUE_UNAVAILABLE.
int32_t ReadCachedByte(uint32_t id, uint32_t slot, uint32_t block, uint32_t offset);
// Maps a stored 8-bit table byte to its table value.
int32_t TbByteToValue(int32_t b);
// Converts a table value (not TB_VALUE_UNAVAILABLE) to a score for the side to move.
int32_t TbValueToScore(int32_t v);

// Statistics of the block cache, for tests and benchmarks.
struct cTbCacheStats {
    uint64_t hits;        // reads served from a cached block
    uint64_t blockReads;  // blocks read from a file or decoded
    uint64_t evictions;   // blocks dropped to make room
};
extern cTbCacheStats tbCacheStats;

// ---------------------------------------------------------------------------
// The tablebase object
// ---------------------------------------------------------------------------

// Where a position's value is stored: its class, the side slot whose index
// function numbers it, the table file (slot 0 for a symmetric class) and the
// entry. TB_INDEX_NONE as long as no entry is found.
struct cTbEntry {
    uint32_t id = 0;  // 0: no class has the material
    uint32_t slot = 0;
    uint32_t tableSlot = 0;
    uint32_t index = TB_INDEX_NONE;
};

class cNalimov {
public:
    uint64_t hits = 0;          // probes that produced a score since ClearStats
    int32_t maxPieces = 0;      // most men (kings included) of a registered class; 0 = off
    uint8_t* cacheBuffer = nullptr;  // block-cache memory, owned
    uint64_t cacheBytes = 0;         // the cache size cacheBuffer was made for
    std::string pathList;       // directory list last given to Init
    // What Init last said of the directories: the list and its lines.
    std::string reportedPathList;
    std::string reportedFolders;
    int32_t cacheFailedMB = 0;  // the cache size last said not to fit; 0 while one fits

    constexpr cNalimov() = default;
    virtual ~cNalimov();
    cNalimov(const cNalimov&) = delete;
    cNalimov& operator=(const cNalimov&) = delete;

    // Rescans the directories (null keeps the stored list), re-registers
    // every table and sets up a cache of cacheMB megabytes (clamped to 1..128).
    // A table file that has not changed since the last Init keeps its
    // registration without being read; the cache keeps its blocks while its
    // size and the tables in use stay the same.
    // Says with one "info string" line per directory how many table files it
    // holds, or that it holds none, is not there or cannot be searched (with
    // the system's reason), when the list or what it holds has changed since
    // the last Init; nothing of a missing or empty default list. A cache that
    // cannot be allocated turns probing off, said once while the same size
    // fails. Returns the new maxPieces.
    int32_t Init(const char* pathList, int32_t cacheMB);
    // Looks the position up; true with the exact score (side to move's view)
    // on a hit, false with score untouched otherwise. Illegal positions miss.
    bool Probe(const cPosition* position, int32_t* score);
    void ClearStats() { ResetCounters(); }
    void ResetCounters() { hits = 0; }
    // Men of both colours plus 2 for the kings.
    static uint32_t CountPieces(const cPosition* position);
    // Writes the squares of one colour's pieces of one kind (1..5) into slots
    // group * 3 + i; returns how many.
    static uint32_t CollectSquares(const cPosition* position, uint32_t kind, uint32_t colour,
                                   cTbPieceSquares* squares, uint32_t group);

    // The squares of the position's men as the probe hands them over, with the
    // material vector (white's five counts, then black's).
    static void GatherSquares(const cPosition* position, uint32_t counts[10],
                              cTbPieceSquares* white, cTbPieceSquares* black);
    // The probe's steps up to the entry: material lookup, orientation, slot
    // and index. True with the entry filled when the position has one; the
    // class and slot are filled whenever a class has the material. With
    // registeredOnly, a class slot without a table stops the search early.
    static bool Locate(const uint32_t counts[10], const cTbPieceSquares& white,
                       const cTbPieceSquares& black, uint32_t side, bool registeredOnly,
                       cTbEntry* entry);
    static bool LocatePosition(const cPosition* position, cTbEntry* entry);

    // The probe from square lists: counts[10] as the probe's material vector
    // (white's five, then black's), white and black squares with the kings in
    // slot 15, the side to move (0 white, 1 black).
    bool ProbeSquares(const uint32_t counts[10], const cTbPieceSquares& white,
                      const cTbPieceSquares& black, uint32_t side, int32_t* score);

private:
    // The "info string" lines of Init on the directories just scanned.
    void ReportFolders();
};

extern cNalimov nalimov;

// True when the men described by counts/white/black stand legally for a
// probe: no two on one square, kings apart, no pawn on rank 1 or 8, and the
// side not to move not in check.
bool TbPositionLegal(const uint32_t counts[10], const cTbPieceSquares& white,
                     const cTbPieceSquares& black, uint32_t side);
