// The static evaluation: the tapered score of a position with its cache, the
// pawn hash and pawn structure, king safety, the piece terms, passed pawns and
// the endgame recogniser with its specialised evaluators; the static exchange.
//
// Scores are in 1/256 of a pawn from the side to move's view. All functions
// take the position by pointer and never change it.
#pragma once

#include <cstdint>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Driver, material and the evaluation cache

// Indexes of the four terms Evaluate hands back besides its score; each is
// from its own colour's view and unweighted.
enum : int {
    EVAL_TERM_KING_SAFETY_WHITE = 0,
    EVAL_TERM_KING_SAFETY_BLACK = 1,
    EVAL_TERM_PASSED_WHITE = 2,
    EVAL_TERM_PASSED_BLACK = 3,
    EVAL_TERM_COUNT = 4
};

// Static score of pos for the side to move. evalTerms receives king safety of
// white and black and the passed-pawn score of white and black, on every path.
// exact is set to 1 only when the score is an exact tablebase value (never for
// a score served from the cache), else 0.
int32_t Evaluate(const cPosition* pos, int32_t evalTerms[EVAL_TERM_COUNT], uint8_t& exact);

// Material and piece-square change that move brings its mover (futility tests).
int32_t MoveMaterialGain(const cPosition* pos, cMove move);

struct cEvalCacheEntry {
    uint32_t keyLow;          // key bits 0 to 31
    uint16_t keyMid;          // key bits 32 to 47
    int16_t storedScore;
    int16_t storedTerms[4];   // evalTerms cut to 16 bits, read back sign-extended
};

extern cEvalCacheEntry* evalCacheTable;
extern uint32_t evalCacheCount;  // 0 or a power of two, at least 65536

// Entries per megabyte of the STATIC_EVAL_CACHE_SIZE option.
constexpr uint32_t EVAL_CACHE_ENTRIES_PER_MB = 65536;
// Largest table the cache asks for: 2^26 entries (1024 MB of option value),
// far above the option's range of 1 to 128.
constexpr uint32_t EVAL_CACHE_MAX_ENTRIES = 1u << 26;

// Entry count ResizeEvalCache chooses for a size option value in megabytes:
// the largest power of two not above mb * 65536, at least 65536, at most
// EVAL_CACHE_MAX_ENTRIES.
uint32_t EvalCacheEntriesFor(int32_t mb);

// Called at every go after the engine parameters were filled: creates, keeps
// or frees the cache by evalCacheOn and evalCacheMb. When the allocation fails
// the cache is left off (count 0) and the engine works without it.
void ResizeEvalCache();
// Makes a cache for the options' values (on: STATIC_EVAL_CACHE, mb:
// STATIC_EVAL_CACHE_SIZE) ready, zeroed and faulted in, for the next
// ResizeEvalCache to take over at no cost; nothing when the cache is off or
// the present one has that size. When the allocation fails the resize tries
// again.
void PrepareEvalCache(int32_t on, int32_t mb);
void FreeEvalCache();
// Forgets every kept evaluation (the cache stays, empty).
void ClearEvalCache();
// Starts loading the cache entry of key into the processor's cache.
inline void PrefetchEvalCache(uint64_t key) {
    if (evalCacheTable != nullptr)
        __builtin_prefetch(&evalCacheTable[static_cast<uint32_t>(key) & (evalCacheCount - 1)]);
}
bool ProbeEvalCache(const cPosition* pos, int32_t& score, int32_t& term0, int32_t& term1,
                    int32_t& term2, int32_t& term3);
void StoreEvalCache(const cPosition* pos, int32_t score, int32_t term0, int32_t term1,
                    int32_t term2, int32_t term3);

// ---------------------------------------------------------------------------
// Static exchange

// Material balance, for the side of the piece on from, of the exchange on to
// that starts with that piece; 0 or less when nothing is captured. The
// evaluation's pawn and piece terms and the search's ordering and pruning use it.
int32_t StaticExchange(const cPosition* position, uint32_t from, uint32_t to);

// ---------------------------------------------------------------------------
// Pawn hash and pawn structure

struct cPawnEntry {
    uint64_t structureKey;
    int16_t structureMg[2];
    int16_t structureEg[2];
    uint8_t passedSquares[2][8];  // 0x88 squares in piece-list order, ended by 0 when fewer than 8
    uint8_t pawnlessFiles[2];     // bit f set when the colour has no pawn on file f
    int16_t stormKingside[2];     // wide enough for every storm sum (an 8-bit field overflows)
    int16_t stormQueenside[2];
    uint8_t space[2];             // kept but read by no term
    uint8_t centreClass;          // 1 to 6 once computed; 0 marks an entry never computed
};

constexpr uint32_t PAWN_HASH_ENTRIES = 65536;

class cPawnHash {
public:
    // Frees the table when one exists, then allocates count tables, cleared;
    // only the first is used. Returns false (and leaves no table) when the
    // allocation fails: EvaluatePawns then computes into a single scratch entry.
    static bool AllocPawnHash(int32_t count);
    static void FreePawnHash();
    // The entry of pos's pawn structure, computed on a miss. Valid until the next call.
    static cPawnEntry* EvaluatePawns(const cPosition* pos);
    // Fills entry for pos's pawns from scratch (no table involved).
    static void ComputePawnEntry(const cPosition* pos, cPawnEntry* entry);
    static bool IsPassedPawn(const cPosition* pos, int32_t square, int32_t colour);
    static bool IsIsolatedPawn(const cPosition* pos, int32_t square, int32_t colour);
    static bool IsCandidatePawn(const cPosition* pos, int32_t square, int32_t colour);
};

extern cPawnHash pawnHash;

// An own pawn stands on the same file behind the pawn (the pawn is doubled).
bool HasPawnBehind(const cPosition* pos, int32_t square, int32_t colour);

// ---------------------------------------------------------------------------
// King safety

// Start-up: builds the king-zone marks and the zone-direction tables.
void InitKingSafetyTables();
// A pawn, knight, bishop, rook or queen of colour attacks square (kings do not count).
bool IsSquareAttackedBy(const cPosition* pos, int32_t square, int32_t colour);
// Safety of colour's king, 0 or negative. shelter is the king-square shelter,
// attackerPawnless the attacker's pawnlessFiles byte.
int32_t EvaluateKingSafety(const cPosition* pos, int32_t colour, int32_t shelter,
                           uint32_t attackerPawnless);

// ---------------------------------------------------------------------------
// Piece terms

int32_t KingShelter(const cPosition* pos, int32_t colour, int32_t square);
bool IsOutpostSquare(const cPosition* pos, int32_t square, int32_t colour);
int32_t KnightOutpostScore(const cPosition* pos, int32_t square, int32_t colour);
int32_t BishopOutpostScore(const cPosition* pos, int32_t square, int32_t colour);
int32_t RookOutpostScore(const cPosition* pos, int32_t square, int32_t colour);

// King-pawn proximity by square difference (king minus pawn, from the pawn's
// view), differences -119 to 119.
int32_t KingPawnProximity(int32_t difference);

// ---------------------------------------------------------------------------
// Endgame recogniser and evaluators

// Score of the last successful tablebase probe.
extern int32_t tbScore;

// Recogniser answers.
enum : int32_t {
    ENDGAME_NONE = 0,
    ENDGAME_KXK = 1,
    ENDGAME_KRKB = 2,
    ENDGAME_KRKN = 3,
    ENDGAME_KRKP = 4,
    ENDGAME_KBNK = 5,
    ENDGAME_KRPKR = 6,
    ENDGAME_KQKR = 7,
    ENDGAME_TABLEBASE = 8
};

class cEndgame {
public:
    // Only kings and pawns are left.
    static bool IsPawnEnding(const cPosition* pos);
    // 0: no answer (scales possibly lowered); 1 to 7: evaluate with that entry
    // of ENDGAME_EVALUATORS; 8: tablebase hit, score in tbScore.
    static int32_t RecognizeEndgame(const cPosition* pos, int32_t scale[2], const cPawnEntry* pawns);
};

extern cEndgame endgame;

// Asks the tablebase object; true on a hit with the score in tbScore.
bool ProbeTablebase(const cPosition* pos);

using EndgameEvaluator = int32_t (*)(const cPosition* pos);

int32_t EvalKXK(const cPosition* pos);
int32_t EvalKRKB(const cPosition* pos);
int32_t EvalKRKN(const cPosition* pos);
int32_t EvalKRKP(const cPosition* pos);
int32_t EvalKBNK(const cPosition* pos);
int32_t EvalKRPKR(const cPosition* pos);
int32_t EvalKQKR(const cPosition* pos);

// Indexed by the recogniser's answer 1 to 7; entry 0 is null.
extern const EndgameEvaluator ENDGAME_EVALUATORS[8];
