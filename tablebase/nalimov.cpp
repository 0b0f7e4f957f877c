// The tablebase object: set-up from the options at every search, and the
// probe that scores a position of a registered class from its table.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "board/board.h"
#include "tablebase/tablebase.h"

cNalimov nalimov;

cNalimov::~cNalimov() {
    ForgetTablebaseCache(cacheBuffer);
    free(cacheBuffer);
    cacheBuffer = nullptr;
}

int32_t cNalimov::Init(const char* newPathList, int32_t cacheMB) {
    if (newPathList != nullptr) pathList = newPathList;
    if (cacheMB < TB_CACHE_MIN_MB) cacheMB = TB_CACHE_MIN_MB;
    if (cacheMB > TB_CACHE_MAX_MB) cacheMB = TB_CACHE_MAX_MB;
    const uint64_t bytes = uint64_t(cacheMB) * 1048576u;

    // The cache and its blocks stay while its size does; the pass empties it
    // when the tables in use change.
    const auto releaseCache = [this] {
        ForgetTablebaseCache(cacheBuffer);
        free(cacheBuffer);
        cacheBuffer = nullptr;
        cacheBytes = 0;
    };
    const auto takeCache = [this, bytes] {
        cacheBuffer = static_cast<uint8_t*>(malloc(size_t(TbCachePoolSize(bytes))));
        if (cacheBuffer == nullptr) return false;
        cacheBytes = bytes;
        InitTablebaseCache(cacheBuffer, bytes);
        return true;
    };
    if (cacheBuffer != nullptr && cacheBytes != bytes) releaseCache();
    // Under a memory limit the cache comes before the tables' block indexes:
    // without it no table can be read at all. It is taken ahead of the pass
    // whenever the pass may find tables (the last one did, the list is new,
    // or something was left out for want of memory), and given back when
    // the pass finds none.
    if (cacheBuffer == nullptr &&
        (maxPieces > 0 || pathList != reportedPathList || cacheFailedMB != 0 || TablesRefusedForMemory()))
        takeCache();
    maxPieces = InitTablebases(pathList.c_str());
    try {
        ReportFolders();
    } catch (const std::bad_alloc&) {
        // No memory for the lines: said at a later pass, as lines that changed.
        reportedFolders.clear();
    }
    bool usable = true;
    if (maxPieces == 0) {
        releaseCache();
    } else if (cacheBuffer == nullptr) {
        if (!takeCache()) {
            maxPieces = 0;
            usable = false;
        }
    } else if (TablebaseCacheBuffer() != cacheBuffer) {
        InitTablebaseCache(cacheBuffer, bytes);  // another buffer was handed to the cache meanwhile
    }
    // Without a cache no table is read: said once while the same size fails,
    // and the tables count as not in use until one fits.
    if (!usable && cacheFailedMB != cacheMB) {
        printf("info string NalimovCache %d MB cannot be allocated: the tablebases are not used until a "
               "smaller NalimovCache is set\n",
               int(cacheMB));
        fflush(stdout);
    }
    cacheFailedMB = usable ? 0 : cacheMB;
    SetTablebasesUsable(usable);
    return maxPieces;
}

void cNalimov::ReportFolders() {
    // The default names no directory on most systems: a user who never set
    // NalimovPath is not told so at every first "go". Any list set is spoken
    // of, and the default too once it holds tables.
    const bool quiet = pathList == TB_DEFAULT_PATH_LIST;
    std::vector<std::string> lines;
    for (const cTbFolderScan& folder : TablebaseFolders()) {
        if (!folder.fault.empty() && folder.files == 0) {
            if (!quiet) lines.push_back("tablebase folder " + folder.name + " cannot be searched - " + folder.fault);
        } else if (!folder.exists) {
            if (!quiet) lines.push_back("tablebase folder " + folder.name + " not found");
        } else if (folder.files == 0) {
            if (!quiet) lines.push_back("no tablebase files in " + folder.name);
        } else {
            lines.push_back(std::to_string(folder.files) +
                            (folder.files == 1 ? " tablebase file in " : " tablebase files in ") + folder.name +
                            (folder.fault.empty() ? "" : "; some names in it cannot be checked - " + folder.fault));
        }
    }
    // Every "go" comes here: a line is said again only when the list changed,
    // and otherwise only the lines that changed.
    const bool newList = pathList != reportedPathList;
    std::string said = "\n";  // each line ended by "\n", after a "\n"
    for (const std::string& line : lines) {
        if (newList || reportedFolders.find("\n" + line + "\n") == std::string::npos)
            printf("info string %s\n", line.c_str());
        said += line + "\n";
    }
    reportedPathList = pathList;
    reportedFolders = said;
    fflush(stdout);
}

uint32_t cNalimov::CountPieces(const cPosition* position) {
    uint32_t n = 2;
    for (uint32_t colour = 0; colour < 2; ++colour)
        for (uint32_t kind = PAWN; kind <= QUEEN; ++kind) n += position->count[colour][kind];
    return n;
}

uint32_t cNalimov::CollectSquares(const cPosition* position, uint32_t kind, uint32_t colour,
                                  cTbPieceSquares* squares, uint32_t group) {
    uint32_t n = 0;
    for (uint32_t s = position->node[LIST_HEADER + PieceCode(colour, kind)].next; s < 120;
         s = position->node[s].next) {
        const uint32_t slot = group * 3 + n;
        if (slot < 16) squares->square[slot] = Square64(s);
        ++n;
        if (n > 16) break;  // a broken list cannot run on for ever
    }
    return n;
}

void cNalimov::GatherSquares(const cPosition* position, uint32_t counts[10], cTbPieceSquares* white,
                             cTbPieceSquares* black) {
    for (uint32_t kind = PAWN; kind <= QUEEN; ++kind) {
        counts[kind - 1] = CollectSquares(position, kind, WHITE, white, kind - 1);
        counts[kind + 4] = CollectSquares(position, kind, BLACK, black, kind - 1);
    }
    white->square[TB_SLOT_KING] = Square64(cBoard::KingSquare(position, WHITE));
    black->square[TB_SLOT_KING] = Square64(cBoard::KingSquare(position, BLACK));
}

bool cNalimov::Probe(const cPosition* position, int32_t* score) {
    if (maxPieces <= 0) return false;
    if (CountPieces(position) > uint32_t(maxPieces)) return false;
    cTbPieceSquares white, black;
    uint32_t counts[10];
    GatherSquares(position, counts, &white, &black);
    return ProbeSquares(counts, white, black, position->side, score);
}

bool cNalimov::Locate(const uint32_t counts[10], const cTbPieceSquares& white,
                      const cTbPieceSquares& black, uint32_t side, bool registeredOnly,
                      cTbEntry* entry) {
    *entry = cTbEntry{};
    if (side > 1) return false;
    int32_t id = FindTablebase(counts);
    if (id == 0) return false;

    // The class names its first side first: for the colours the other way
    // round, black's men go first, the board is turned and the slot is the
    // other side's.
    const cTbPieceSquares* first = &white;
    const cTbPieceSquares* second = &black;
    uint32_t invert = 0;
    uint32_t slot = side;
    if (id < 0) {
        id = -id;
        first = &black;
        second = &white;
        invert = 1;
        slot = side ^ 1;
    }
    const cTbClassDesc& record = tbClasses[id];
    entry->id = uint32_t(id);
    entry->slot = slot;
    entry->tableSlot = (record.flags & TB_FLAG_SYMMETRIC) ? 0 : slot;
    if (registeredOnly && !TablebaseRegistered(uint32_t(id), slot)) return false;
    const TbIndexFn indexFn = record.indexFn[slot];
    if (indexFn == nullptr) return false;
    // The index functions expect a legal position; anything else has no entry.
    if (!TbPositionLegal(counts, white, black, side)) return false;

    const uint32_t index = indexFn(first, second, TB_NO_EP_SQUARE, invert);
    if (index >= record.positions[entry->tableSlot]) return false;
    entry->index = index;
    return true;
}

bool cNalimov::LocatePosition(const cPosition* position, cTbEntry* entry) {
    cTbPieceSquares white, black;
    uint32_t counts[10];
    GatherSquares(position, counts, &white, &black);
    return Locate(counts, white, black, position->side, false, entry);
}

bool cNalimov::ProbeSquares(const uint32_t counts[10], const cTbPieceSquares& white,
                            const cTbPieceSquares& black, uint32_t side, int32_t* score) {
    if (maxPieces <= 0) return false;
    cTbEntry entry;
    if (!Locate(counts, white, black, side, true, &entry)) return false;
    const int32_t v = ReadTableValue(entry.id, entry.slot, entry.index);
    if (v == TB_VALUE_UNAVAILABLE) return false;
    ++hits;
    *score = TbValueToScore(v);
    return true;
}

// ---------------------------------------------------------------------------
// Legality of the men handed to a probe
// ---------------------------------------------------------------------------

namespace {

constexpr uint8_t NONE = 0;

bool OnBoard8(int32_t file, int32_t rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// True when the piece (colour, kind) on `from` attacks `target` on the board.
bool Attacks(const uint8_t board[64], uint32_t colour, uint32_t kind, int32_t from,
             int32_t target) {
    const int32_t ff = from & 7, fr = from >> 3;
    const int32_t tf = target & 7, tr = target >> 3;
    const int32_t df = tf - ff, dr = tr - fr;
    switch (kind) {
        case PAWN:
            return (df == 1 || df == -1) && dr == (colour == WHITE ? 1 : -1);
        case KNIGHT:
            return (df * df + dr * dr) == 5;
        case KING:
            return df >= -1 && df <= 1 && dr >= -1 && dr <= 1 && (df | dr) != 0;
        default: break;
    }
    const bool straight = df == 0 || dr == 0;
    const bool diagonal = df == dr || df == -dr;
    if (df == 0 && dr == 0) return false;
    if (kind == BISHOP && !diagonal) return false;
    if (kind == ROOK && !straight) return false;
    if (kind == QUEEN && !straight && !diagonal) return false;
    const int32_t sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    int32_t f = ff + sf, r = fr + sr;
    while (OnBoard8(f, r) && !(f == tf && r == tr)) {
        if (board[r * 8 + f] != NONE) return false;
        f += sf;
        r += sr;
    }
    return f == tf && r == tr;
}

}  // namespace

bool TbPositionLegal(const uint32_t counts[10], const cTbPieceSquares& white,
                     const cTbPieceSquares& black, uint32_t side) {
    if (side > 1) return false;
    uint8_t board[64] = {};
    const cTbPieceSquares* lists[2] = {&white, &black};
    for (uint32_t colour = 0; colour < 2; ++colour) {
        const uint32_t king = lists[colour]->square[TB_SLOT_KING];
        if (king >= 64 || board[king] != NONE) return false;
        board[king] = uint8_t(PieceCode(colour, KING));
    }
    for (uint32_t colour = 0; colour < 2; ++colour) {
        for (uint32_t kind = PAWN; kind <= QUEEN; ++kind) {
            const uint32_t n = counts[colour * 5 + kind - 1];
            if (n > 3) return false;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t s = lists[colour]->square[(kind - 1) * 3 + i];
                if (s >= 64 || board[s] != NONE) return false;
                if (kind == PAWN && (s < 8 || s >= 56)) return false;
                board[s] = uint8_t(PieceCode(colour, kind));
            }
        }
    }
    const int32_t wk = int32_t(white.square[TB_SLOT_KING]);
    const int32_t bk = int32_t(black.square[TB_SLOT_KING]);
    if (Attacks(board, WHITE, KING, wk, bk)) return false;
    // The side not to move may not stand in check.
    const int32_t target = side == WHITE ? bk : wk;
    for (int32_t s = 0; s < 64; ++s) {
        const uint8_t code = board[s];
        if (code == NONE || ColourOf(code) != side) continue;
        if (Attacks(board, side, KindOf(code), s, target)) return false;
    }
    return true;
}
