// The search: start of a search with its time budget and stop rules, iterative
// deepening at the root, the principal-variation node search, the quiescence
// search, move ordering with killers and history, the transposition table and
// the extension, reduction and pruning rules. The static exchange and the
// engine parameters it reads belong to the evaluation (eval/).
//
// Everything runs on the one thread of the engine. The running search polls
// standard input itself (cUci::PollInput, reached through the cSearchHost
// record the front end hands down) and is steered through the state of the
// global cSearchControl record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "eval/eval.h"
#include "eval/params.h"

// ---------------------------------------------------------------------------
// Limits of the search

constexpr uint32_t MAX_ROOT_MOVES = 512;
constexpr uint32_t POLL_INTERVAL = 20000;
// Between the polls by node count the search reads the clock every
// CLOCK_CHECK_NODES nodes and polls once POLL_PERIOD_MS have passed since the
// last poll, so input and time limits are seen within milliseconds however
// slowly the nodes come.
constexpr uint32_t CLOCK_CHECK_NODES = 256;
constexpr uint32_t POLL_PERIOD_MS = 1;

// Iterations go on past MAX_PLY when no clock limits the search; they stop
// here at the latest (so depths stay far inside the 16-bit hash field).
constexpr int32_t MAX_ITERATIONS = 500;

// Records of the search stack: a node at ply p writes the records p+1 and p+2,
// and no node goes deeper than MAX_PLY.
constexpr uint32_t STACK_SIZE = MAX_PLY + 4;
// The shared move buffer: one list of at most MAX_MOVES entries per ply.
constexpr uint32_t MOVE_BUFFER_SIZE = STACK_SIZE * MAX_MOVES;

// Material of both sides above which the futility margins are the opening's.
constexpr int32_t OPENING_MATERIAL = 6784;
// Futility pruning only while the static score is above this (two queens down).
constexpr int32_t FUTILITY_EVAL_FLOOR = -2 * QUEEN_VALUE;

// Mate scores, tablebase wins included, are counted from the root inside the
// search, and from their own node in the transposition table and in the
// evaluation (a tablebase probe does not know the ply it is made at).

// A score counted from the node at ply, counted from the root: a mate that
// lies ply plies further from the root is worth ply less, a mated score ply
// more. A mate too far to count from the root reads as the best score short
// of a mate (a bound that holds, though less precise); other scores stay.
constexpr int32_t MateScoreFromNode(int32_t score, int32_t ply) {
    if (!IsMateScore(score)) return score;
    if (score > 0) return score - ply >= MATE_BOUND ? score - ply : MATE_BOUND - 1;
    return score + ply <= -MATE_BOUND ? score + ply : -(MATE_BOUND - 1);
}

// The reverse: a score counted from the root, counted from the node at ply.
constexpr int32_t MateScoreToNode(int32_t score, int32_t ply) {
    if (!IsMateScore(score)) return score;
    return score > 0 ? score + ply : score - ply;
}
// A mate counted from a node at any ply fits the table's 16-bit score.
static_assert(MATE + int32_t(STACK_SIZE) <= INT16_MAX);

// Time left unused on the clock by the hard limit, in ms.
constexpr int32_t TIME_SAFETY_MARGIN = 50;

// ---------------------------------------------------------------------------
// What the search needs of the front end above it

// The UCI front end hands this record down at start-up (InitEngine); the
// search reaches the clock, standard input and output, the end of the process
// and the option table only through it. Until then it holds stand-ins: a
// monotonic clock, no input (the end of it for a blocking read), no output,
// std::exit for Quit and no options applied.
struct cSearchHost {
    uint32_t (*GetTime)();                                     // cUci::GetTime
    void (*PollInput)();                                       // cUci::PollInput
    void (*PrintInfo)(const cMove* pv, int depth, int score);  // cUci::PrintInfo
    void (*PrintMove)(cMove move);                             // cUci::PrintMove
    void (*Quit)();                                            // cUci::Quit; never returns
    bool (*ReadInputLine)(char* buf, size_t size);             // ReadInputLine
    void (*ApplyOptions)(int side);                            // cOptions::ApplyOptions
};

extern cSearchHost searchHost;

// Milliseconds since the search started, by the host's clock.
int32_t ElapsedMs();

// ---------------------------------------------------------------------------
// Search state

enum : uint32_t {
    SEARCH_IDLE = 0,
    SEARCH_THINKING = 1,
    SEARCH_PONDERING = 2,
    SEARCH_PONDERHIT = 3,
    SEARCH_STOP = 4
};

struct cSearchControl {
    uint32_t nodeLimit;      // "nodes", 0 = none
    uint32_t depthLimit;     // "depth" in iterations, 0 = none
    uint32_t moveTime;       // "movetime" in ms, 0 = none
    int32_t targetTime;      // planned time for the move, ms
    int32_t extraTime;       // added after changes of the best move, ms
    int32_t maxTime;         // hard limit, ms
    uint32_t noTimeLimit;    // 1 when the clock does not end the search
    uint32_t state;          // SEARCH_*
    uint32_t startTick;      // searchHost.GetTime at the search start
    uint32_t bestLine[64];   // line of the current best root move, ended by NO_MOVE
    uint32_t bestMove;       // NULL_MOVE until a root move raised alpha
    uint32_t ponderMove;     // second move of the best line (NO_MOVE / NULL_MOVE when none)
    uint32_t easyMove;       // root move that stood out in the quiescence scoring, 0 when none
    int32_t iteration;       // 1 after the reset; the first iteration searched is 2
    uint32_t researching;    // 1 while the current root move is re-searched with the full window
    uint32_t mateIterations; // completed iterations whose best score was a mate score
    uint64_t nodes;          // nodes visited
    uint32_t pollInterval;   // nodes between two polls
    uint32_t pollCounter;    // nodes since the last poll
    int32_t lastInfoTime;    // elapsed ms of the last "info nodes" line
    uint32_t qsCheckNodes;   // quiescence nodes since the node search handed over a leaf
    uint32_t pollPeriod;     // ms between polls driven by the clock, 0 = by node count only
    uint32_t lastPollTick;   // searchHost.GetTime at the last poll
};

extern cSearchControl searchControl;
// Set when "quit" or the end of input was read during a search.
extern uint8_t quitRequested;

// The time budget of one move, in ms.
struct cTimeBudget {
    int32_t targetTime;
    int32_t maxTime;
};

// Budget for a side with time ms left and inc ms increment. movestogo 0 means
// sudden death; ponderOption is the "Ponder" option. The hard limit stays
// inside the clock (minus a safety margin), the target never exceeds the hard
// limit, and both are at least 1 ms.
cTimeBudget ComputeTimeBudget(int32_t time, int32_t inc, int32_t movestogo, bool ponderOption);

// Runs one search of position (the game position, never changed) under the
// limits of a "go" command; searchMoves is a move list ended by 0 (empty: all
// moves). Returns with bestMove and ponderMove of searchControl set; ends the
// process (searchHost.Quit) when "quit" was read during the search.
void StartThinking(cPosition* position, uint8_t infinite, int32_t wtime, int32_t btime,
                   int32_t winc, int32_t binc, int32_t movestogo, uint8_t ponder, uint32_t depth,
                   uint32_t nodes, uint32_t movetime, const cMove* searchMoves);
void ResetSearch();
// Called after each input poll inside the tree: the periodic "info nodes"
// line and the stop rules (the node limit only withNodeLimit).
void CheckTime(bool withNodeLimit = true);
// Called every CLOCK_CHECK_NODES nodes: when pollPeriod ms have passed since
// the last poll, polls input and checks the rules of the clock. The node
// limit is left to the polls by node count, so where a node-limited search
// stops never depends on the clock.
void PollWhenDue();
// The rules at the end of an iteration whose best score is best
// (-INFINITE_SCORE when no move raised alpha): true when the search ends
// there. Sets the extra time from bestMoveChanges, the changes of the best
// move counted per iteration.
bool SearchEndsAfterIteration(int32_t best, const uint32_t* bestMoveChanges);
// Called by the input poll on "ponderhit".
void OnPonderHit();
// Called when a pondering search has nothing more to search: waits for the
// line that ends it ("stop", "ponderhit", "quit" or the end of input),
// answering "isready" meanwhile.
void WaitForLineAfterMaxDepth();

// ---------------------------------------------------------------------------
// Search stack

struct cPly {
    cMoveEntry* moves;     // this ply's list in the shared buffer; ends at the next ply's moves
    uint32_t pv[64];       // line found at this ply, indexed by absolute ply, ended by NO_MOVE
    uint32_t current;      // move being searched; NO_MOVE on entry, NULL_MOVE in the null move
    uint32_t killer1;
    uint32_t killer2;
    uint32_t mateKiller;   // last move at this ply that mated at once
    uint32_t threat;       // reply that refuted this ply's null move, NO_MOVE when none
    int32_t staticEval;
    uint8_t evalValid;     // staticEval, evalTerms and exactEval belong to this ply's position
    int32_t evalTerms[4];  // king safety white, black; passed pawns white, black
    uint32_t inCheck;      // pieces checking the side to move
    uint32_t evasions;     // moves the evasion generator produced (in check only)
    int32_t extension;     // extension of the move being searched at this ply, 1/60 ply
    uint8_t reduced;       // 1 while this ply's move is searched reduced
    uint8_t recapture;     // ordering found a winning recapture on the last move's square
    uint8_t exactEval;     // the evaluation is an exact tablebase score
};

// The static score of the node at ply into its record r, once per position.
// A tablebase score counts from its node; the search counts from the root.
[[gnu::always_inline]] inline void EvaluateNode(const cPosition* position, cPly& r, int32_t ply) {
    if (r.evalValid) return;
    r.staticEval = MateScoreFromNode(Evaluate(position, r.evalTerms, r.exactEval), ply);
    r.evalValid = 1;
}

// Principal-variation search of one node below the root (ply >= 1).
int32_t SearchNode(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                   int32_t depth, uint32_t nullAllowed);
// Per-node hook: counts the node, polls input, resets the ply record.
void EnterNode(cPosition* position, cPly* stack, int32_t ply);
// stack[ply].pv = stack[ply].current followed by the child's line.
void UpdatePv(cPly* stack, int32_t ply);
bool IsDraw(const cPosition* position);
// The key move (a move of the position's lists) gives the position, but for
// what castling, lost castling rights and a new en-passant square change.
uint64_t GuessChildKey(const cPosition* position, cMove move);
// Called before a move is made: starts loading the table entries the child
// node reads first (its transposition-table bucket and its evaluation cache
// entry) at GuessChildKey. A wrong guess only costs a useless load.
void PrefetchChildEntries(const cPosition* position, cMove move);

// ---------------------------------------------------------------------------
// Quiescence search, capture threats (the static exchange is the evaluation's)

int32_t Quiesce(cPosition* position, cPly* stack, int32_t ply, int32_t alpha, int32_t beta,
                int32_t depth, int32_t checkPly);
// side can win material worth at least margin by one capture or promotion threat.
bool HasCaptureThreat(const cPosition* position, uint32_t side, int32_t margin);

// ---------------------------------------------------------------------------
// Root search

struct cRootMove {
    uint32_t move;
    int32_t initialScore;  // quiescence score after the move, root side's view
    int32_t score;         // last completed search; -INFINITE_SCORE when it did not raise alpha
    uint32_t bound;        // BOUND_EXACT when that search raised alpha, BOUND_UPPER otherwise
    uint32_t depth;        // iteration of that search
    uint32_t pv[65];       // the move and its reply line, ended by NO_MOVE
    uint64_t lastNodes;    // nodes of the move's last search
    uint64_t totalNodes;   // nodes of the move over the whole search
};

struct cRootMoveList {
    cRootMove entries[MAX_ROOT_MOVES];
    uint32_t count;   // entries in use
    uint32_t cursor;  // moves handed out in this iteration (1-based number of the current one)
};

extern cRootMoveList rootMoves;

void SearchRoot(cPosition* gamePosition, const cMove* searchMoves);
void AddRootMove(cPosition* position, cPly* stack, cMove move, cRootMoveList* list);
// Orders the list for the iteration (a strict order; equal moves keep their
// places), resets cursor, sets bestLine to the first move alone.
void SortRootMoves(cRootMoveList* list, int32_t iteration);
// Negative: a first; positive: b first; 0: equal for the ordering.
int32_t CompareRootMovesEarly(const cRootMove* a, const cRootMove* b);
int32_t CompareRootMovesDeep(const cRootMove* a, const cRootMove* b);
cMove FindEasyMove(const cRootMoveList* list);
cMove NextRootMove(cRootMoveList* list);
void AddRootMoveNodes(uint64_t nodes, cRootMoveList* list);
void SaveBestLine(const uint32_t* line);

// ---------------------------------------------------------------------------
// Move ordering, killers and history

// Low 17 bits of a move (to, from, promotion): what the hash table keeps.
constexpr uint32_t HASH_MOVE_BITS = 0x1FFFF;

// Score bands of the ordering.
constexpr int32_t ORDER_HASH_MOVE = 1000000000;
constexpr int32_t ORDER_MATE_KILLER = 999999999;
constexpr int32_t ORDER_GOOD_CAPTURE = 100000000;
constexpr int32_t ORDER_CAPTURE = 90000000;
constexpr int32_t ORDER_KILLER1 = 90000000;
constexpr int32_t ORDER_KILLER2 = 89999999;
constexpr int32_t ORDER_KILLER1_UP = 89999998;
constexpr int32_t ORDER_KILLER2_UP = 89999997;
// Picks never take an entry scored at or below this.
constexpr int32_t ORDER_PICK_FLOOR = -10000000;

extern uint32_t cHistoryTable[2][4096];

struct cReductionCounts {
    uint32_t good;
    uint32_t bad;
};
extern cReductionCounts cReductionHistory[14 * 64];

class cMoveOrder {
public:
    static void ScoreMoves(const cPosition* position, cPly* stack, int32_t ply, cMove orderMove);
    static void ScoreQuiescenceMoves(const cPosition* position, cPly* stack, int32_t ply,
                                     cMove orderMove);
    // Next move from cursor (advanced), best-scored first when select is true;
    // 0 at the end.
    static cMove PickNextMove(cMoveEntry*& cursor, cMoveEntry* end, bool select);
};

extern cMoveOrder moveOrder;

void UpdateKillersAndHistory(cPly* stack, int32_t ply, cMove move, uint32_t side, int32_t depth,
                             int32_t score);
// With the move not made (the piece on its from-square).
void RecordHistoryGood(const cPosition* position, cMove move);
void RecordHistoryBad(const cPosition* position, cMove move);
// With the move made (the piece on its to-square).
uint32_t GetHistoryGood(const cPosition* position, cMove move);
uint32_t GetHistoryBad(const cPosition* position, cMove move);
void ClearHistoryCounters();

// ---------------------------------------------------------------------------
// Transposition table

enum : uint32_t {
    BOUND_LOWER = 1,
    BOUND_UPPER = 2,
    BOUND_EXACT = 3
};

struct cHashEntry {
    uint32_t keyLo;
    uint32_t keyHi;
    uint32_t data;   // 0-16 move, 19-20 bound, 21 mate threat, 22-29 age
    int16_t score;
    int16_t depth;
};

struct cHashBucket {
    cHashEntry entries[4];
};

constexpr uint32_t HASH_MIN_MB = 4;
constexpr uint32_t HASH_MAX_MB = 1024;

class cHashTable {
public:
    static cHashBucket* table;
    static uint32_t bucketCount;  // a power of two, at least 512 (0 before the first resize)
    static uint8_t age;           // current search age
    static uint32_t stores;       // entries newly written since the search started

    // Sizes the table to megabytes (clamped to HASH_MIN_MB..HASH_MAX_MB). The
    // same bucket count keeps the table; a failed allocation keeps the old one
    // and returns false.
    static bool ResizeHashTable(int64_t megabytes);
    // Makes a table of megabytes (clamped) ready, zeroed and faulted in, for
    // the next ResizeHashTable to take over at no cost; nothing when the
    // present table has that size already. "setoption name Hash" calls it, so
    // the work is done before "readyok", not on the next search's clock.
    // False when the allocation fails (the resize then tries again).
    static bool PrepareHashTable(int64_t megabytes);
    // Buckets of a table of megabytes (clamped): the largest power of two,
    // at least 512, whose buckets fit.
    static uint32_t BucketCountFor(int64_t megabytes);
    static void ClearHashTable();
    static void FreeHashTable();
    static void StartHashSearch();
    // 1 on a hit: may raise alpha, lower beta and clear nullAllowed; move and
    // mateThreat get the stored move bits and flag (0 on a miss). ply is the
    // prober's: the table keeps mate scores counted from the stored node and
    // hands them back counted from the root.
    static int32_t ProbeHash(const cPosition* position, int32_t& alpha, int32_t& beta,
                             int32_t depth, uint32_t& move, uint32_t& mateThreat,
                             uint32_t& nullAllowed, int32_t ply = 0);
    // score is counted from the root, ply is the storing node's.
    static void StoreHash(const cPosition* position, int32_t score, int32_t depth, cMove move,
                          uint32_t bound, uint32_t mateThreat, int32_t ply = 0);
    static int32_t HashFullPermille();
    // Starts loading the bucket of key into the cache, so that the probe
    // that follows a little later does not wait for memory.
    static void PrefetchBucket(uint64_t key) {
        if (table != nullptr) __builtin_prefetch(&table[static_cast<uint32_t>(key) & (bucketCount - 1)]);
    }
};

extern cHashTable hashTable;

// ---------------------------------------------------------------------------
// Extension, reduction and pruning rules

int32_t ExtendMove(const cPosition* position, cPly& record, uint32_t mateThreat);
bool CanReduceMove(const cPosition* position, bool pvNode, cMove move);
bool CanPruneByHistory(const cPosition* position, cMove move);
bool CanPruneStatically(const cPosition* position, cPly* stack, int32_t ply, int32_t depth,
                        int32_t beta, int32_t dKingOwn);
int32_t NullMoveReduction(const cPosition* position);
bool IsMoveConnectedToThreat(const cPosition* position, cMove move, cMove threat);
