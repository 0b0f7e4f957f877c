// The board: 0x88 position record with piece lists, keys and key history;
// move words; move generation; making and unmaking moves; legality and
// check tests; the start-up geometry tables and the hash keys; table memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic constants
// ---------------------------------------------------------------------------

constexpr uint32_t WHITE = 0;
constexpr uint32_t BLACK = 1;

constexpr uint32_t NO_KIND = 0;
constexpr uint32_t PAWN = 1;
constexpr uint32_t KNIGHT = 2;
constexpr uint32_t BISHOP = 3;
constexpr uint32_t ROOK = 4;
constexpr uint32_t QUEEN = 5;
constexpr uint32_t KING = 6;

// Piece code: colour * 8 + kind.
constexpr uint32_t PieceCode(uint32_t colour, uint32_t kind) { return colour * 8 + kind; }
constexpr uint32_t ColourOf(uint32_t cell) { return cell >> 3; }  // EMPTY -> 2, OFF_BOARD -> 4
constexpr uint32_t KindOf(uint32_t cell) { return cell & 7; }

constexpr uint8_t EMPTY = 16;
constexpr uint8_t OFF_BOARD = 32;

// Piece-list node indexes: squares 0..119, headers 128 + code, the chain end.
constexpr uint32_t LIST_HEADER = 128;
constexpr uint32_t LIST_END = 143;

// 0x88 squares.
constexpr bool OnBoard(int32_t sq) { return (sq & 0x88) == 0; }
constexpr int32_t FileOf(int32_t sq) { return sq & 15; }
constexpr int32_t RankOf(int32_t sq) { return sq >> 4; }
constexpr int32_t MakeSquare(int32_t file, int32_t rank) { return rank * 16 + file; }
// 0x88 square -> 0..63 (rank * 8 + file).
constexpr uint32_t Square64(uint32_t sq) { return (sq + (sq & 7)) >> 1; }

// Search and score units shared by every subsystem.
constexpr int32_t ONE_PLY = 60;
constexpr int32_t MAX_PLY = 60;
constexpr int32_t MATE = 30000;  // mated at ply p scores p - MATE
constexpr int32_t INFINITE_SCORE = 30001;

// The longest distance a tablebase entry holds, in moves: its scores run
// from MATE - 2 down to MATE - 2 * TB_LONGEST_MATE on either side.
constexpr int32_t TB_LONGEST_MATE = 127;
// Scores of magnitude MATE_BOUND to MATE are mates: every mate the search
// finds and every tablebase win or loss, counted from the root of the search
// even when it was probed at the deepest ply, with as much room again for
// mates the transposition table carries from ply to ply. No other score comes
// this far (the static evaluation stops below it); the search, its mate rules
// and the "score mate" text all read the range by this one bound.
constexpr int32_t MATE_BOUND = MATE - 500;
static_assert(MATE - 2 * TB_LONGEST_MATE - 2 * MAX_PLY > MATE_BOUND);
constexpr bool IsMateScore(int32_t score) {
    return (score >= MATE_BOUND && score <= MATE) || (score <= -MATE_BOUND && score >= -MATE);
}

// Room for the pseudo-legal moves of any position the FEN reader accepts
// (at most 16 pieces a side: 15 queens * 27 + 8 king steps + 2 castlings
// + 2 en-passant captures = 417).
constexpr uint32_t MAX_MOVES = 512;

// Entries of cPosition::keyHistory, a power of two. The history is a ring:
// the key before the (i+1)-th move made since set-up sits at entry
// i % KEY_HISTORY_SIZE, so no game or search can write past its end.
// Read it through HistoryKey(pos, i), never with a raw plyIndex - n.
constexpr uint32_t KEY_HISTORY_SIZE = 1024;

// ---------------------------------------------------------------------------
// Move word
// ---------------------------------------------------------------------------
//   bits 0-6 to, 7-13 from, 14-16 promotion kind, 17-19 mover kind,
//   20-22 captured kind, 23 en passant, 24 castling.
using cMove = uint32_t;

constexpr cMove NULL_MOVE = 0;
constexpr cMove NO_MOVE = 1;
constexpr uint32_t MOVE_EN_PASSANT = 1u << 23;
constexpr uint32_t MOVE_CASTLING = 1u << 24;

constexpr uint32_t MoveTo(cMove m) { return m & 127; }
constexpr uint32_t MoveFrom(cMove m) { return (m >> 7) & 127; }
constexpr uint32_t MovePromotion(cMove m) { return (m >> 14) & 7; }
constexpr uint32_t MoveMover(cMove m) { return (m >> 17) & 7; }
constexpr uint32_t MoveCaptured(cMove m) { return (m >> 20) & 7; }
constexpr bool MoveIsEnPassant(cMove m) { return (m & MOVE_EN_PASSANT) != 0; }
constexpr bool MoveIsCastling(cMove m) { return (m & MOVE_CASTLING) != 0; }
constexpr cMove MakeMoveWord(uint32_t from, uint32_t to, uint32_t mover, uint32_t captured = 0,
                             uint32_t promotion = 0) {
    return to | (from << 7) | (promotion << 14) | (mover << 17) | (captured << 20);
}

struct cMoveEntry {
    cMove move;
    int32_t score;
};

// ---------------------------------------------------------------------------
// Position record
// ---------------------------------------------------------------------------

struct cListNode {
    uint8_t prev;
    uint8_t next;
};

struct cPosition {
    uint8_t mailbox[256];      // square s is element s + 64; guards hold OFF_BOARD
    uint8_t* board;            // &mailbox[64]
    cListNode node[256];       // piece lists; see LIST_HEADER / LIST_END
    uint32_t lastMove;         // move that led here; NO_MOVE after set-up, NULL_MOVE after a null move
    uint32_t epSquare;         // en-passant target square, 0 for none
    uint32_t castleLost;       // 1 white O-O, 2 white O-O-O, 4 black O-O, 8 black O-O-O
    uint32_t fifty;            // half-moves since the last capture or pawn move
    uint32_t plyIndex;         // next keyHistory entry
    uint32_t side;             // colour to move
    uint32_t xside;            // the other colour
    uint32_t count[2][8];      // pieces by colour and kind (kinds 1 to 5 kept)
    int32_t material[2];       // PIECE_VALUES sum without the king
    int32_t pst[2];            // PIECE_SQUARE_TABLE sum, king included
    uint32_t checkers;         // pieces checking the side to move: 0, 1 or 2
    uint32_t checkerSq[2];     // their squares
    uint64_t key;              // Zobrist key
    uint64_t pawnKey;          // Zobrist key of the pawns alone
    uint64_t occupied;         // bit Square64(s) for every piece on s; see SquareBit
    uint64_t pieceBits[16];    // the same by piece code
    uint64_t keyHistory[KEY_HISTORY_SIZE];  // ring of keys before each move; see HistoryKey
    uint8_t pawnFileBuf[32];   // white files at 4..11, black at 20..27, zero guards around
    uint8_t* pawnFiles[2];     // per colour: byte f has bit r for a pawn on file f, rank r
};

// What making a move overwrites.
struct cUndo {
    uint64_t key;
    uint64_t pawnKey;
    uint64_t occupied;
    uint32_t epSquare;
    uint32_t fifty;
    uint32_t castleLost;
    uint32_t checkers;
    uint32_t checkerSq[2];
    uint32_t lastMove;
};

// ---------------------------------------------------------------------------
// Constant tables (indexed by piece code unless said)
// ---------------------------------------------------------------------------

extern const uint8_t TYPE_MASK[16];
extern const uint8_t SLIDER[16];          // 0 none, 1 diagonal, 2 straight, 3 both
extern const int8_t DIRECTIONS[16][16];   // steps in generation order, ended by 0
extern const int32_t PAWN_PUSH[2];        // by colour
extern const int8_t KING_STEPS[9];        // ended by 0
extern const int32_t PIECE_VALUES[16];  // KIND_VALUES for either colour

// Piece values in 1/256 pawn, the one definition the board's material sums,
// the evaluation and the search share. The king's counts in exchanges only;
// material sums leave it out.
constexpr int32_t PAWN_VALUE = 256;
constexpr int32_t KNIGHT_VALUE = 832;
constexpr int32_t BISHOP_VALUE = 848;
constexpr int32_t ROOK_VALUE = 1280;
constexpr int32_t QUEEN_VALUE = 2560;
constexpr int32_t KING_VALUE = 4096;
// Indexed by piece kind (0 for no piece).
constexpr int32_t KIND_VALUES[8] = {0, PAWN_VALUE, KNIGHT_VALUE, BISHOP_VALUE,
                                    ROOK_VALUE, QUEEN_VALUE, KING_VALUE, 0};
// Value of the piece in a board cell; 0 for an empty or off-board cell.
constexpr int32_t CellValue(uint32_t cell) { return cell < 16 ? KIND_VALUES[cell & 7] : 0; }

// Start-up tables.
struct cAttackEntry {
    uint8_t mask;  // TYPE_MASK bits of the pieces that attack along this difference
    int8_t step;   // step from the attacker toward the target
};
extern cAttackEntry attackTable[256];     // index: attacker - target + 128
extern uint8_t relativeRank[2][128];
extern uint8_t distanceTable[256];        // index: a - b + 128
extern uint8_t bitCountTable[256];
extern int8_t PIECE_SQUARE_TABLE[16][128];  // row 15: king endgame, both colours

// Key before the (index+1)-th move made since set-up (index < plyIndex and
// plyIndex - index <= KEY_HISTORY_SIZE; the repetition test only looks back
// fifty plies).
inline uint64_t HistoryKey(const cPosition* pos, uint32_t index) {
    return pos->keyHistory[index & (KEY_HISTORY_SIZE - 1)];
}

inline const cAttackEntry& AttackEntry(int32_t difference) { return attackTable[difference + 128]; }
inline uint32_t Distance(int32_t a, int32_t b) { return distanceTable[a - b + 128]; }

// ---------------------------------------------------------------------------
// Lines through the occupied squares
// ---------------------------------------------------------------------------
// cPosition::occupied holds a bit for every piece, so the first piece on a
// line, or whether a line between two squares is empty, is read off in a few
// operations instead of a walk over the cells.

inline uint64_t SquareBit(int32_t sq) { return uint64_t{1} << Square64(static_cast<uint32_t>(sq)); }
// The 0x88 square of bit b (rank * 8 + file) of such a set.
constexpr int32_t SquareOfBit(int32_t b) { return b + (b & 56); }

// The squares beyond a square along each king step, to the edge of the
// board: [Square64(s)][RAY_INDEX[step + 17]].
extern uint64_t rayTable[64][8];
constexpr int8_t RAY_INDEX[35] = {7, 6, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0,
                                  3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0};
inline uint64_t Ray(int32_t sq, int32_t step) {
    return rayTable[Square64(static_cast<uint32_t>(sq))][RAY_INDEX[step + 17]];
}

// By Square64(s): the squares a knight or a king steps to from s; the
// squares from which a pawn of each colour takes on s; the squares on the
// diagonals, on the rank and file, and on all four lines through s.
extern uint64_t knightSquares[64];
extern uint64_t kingSquares[64];
extern uint64_t pawnAttackSquares[2][64];
extern uint64_t diagonalSquares[64];
extern uint64_t straightSquares[64];
extern uint64_t queenSquares[64];

// A square off the board, where a line ends that meets no piece.
constexpr int32_t OFF_LINE = 0x88;

// The first square from sq along step (a king step) that holds a piece in
// occupied, or OFF_LINE. A step up the board raises the square number, so the
// nearest piece is the lowest bit of the ray for it and the highest for a step down.
inline int32_t FirstOnLine(uint64_t occupied, int32_t sq, int32_t step) {
    const uint64_t hits = Ray(sq, step) & occupied;
    if (hits == 0) return OFF_LINE;
    return SquareOfBit(step > 0 ? std::countr_zero(hits) : 63 - std::countl_zero(hits));
}

// The squares between two squares on a line, by the distance of the higher
// square from the lower (0x88) and for the lower square on a1: shifted up by
// the lower square, they are the squares between any two squares that far
// apart on the board.
extern uint64_t betweenTable[120];

// Whether every square strictly between from and to, on one line, is empty
// in occupied.
inline bool LineClear(uint64_t occupied, int32_t from, int32_t to) {
    const int32_t low = from < to ? from : to;
    const int32_t high = from < to ? to : from;
    return ((betweenTable[high - low] << Square64(static_cast<uint32_t>(low))) & occupied) == 0;
}

// Whether a pawn, knight, bishop, rook or queen of colour attacks square (its
// king left out), read from the piece bits: the pieces that stand where they
// could take on square, then for a slider whether its line is clear.
inline bool IsSquareAttackedByPieces(const cPosition* pos, uint32_t square, uint32_t colour) {
    const uint64_t* bits = pos->pieceBits;
    const uint32_t s = Square64(square);
    if ((pawnAttackSquares[colour][s] & bits[PieceCode(colour, PAWN)]) |
        (knightSquares[s] & bits[PieceCode(colour, KNIGHT)]))
        return true;
    const uint64_t queens = bits[PieceCode(colour, QUEEN)];
    uint64_t sliders = (diagonalSquares[s] & (bits[PieceCode(colour, BISHOP)] | queens)) |
                       (straightSquares[s] & (bits[PieceCode(colour, ROOK)] | queens));
    for (; sliders != 0; sliders &= sliders - 1) {
        if (LineClear(pos->occupied, SquareOfBit(std::countr_zero(sliders)), static_cast<int32_t>(square)))
            return true;
    }
    return false;
}

// Castling geometry written by the FEN reader: files on each colour's back rank.
extern uint32_t kingStartFile;
extern uint32_t kingSideRookFile;
extern uint32_t queenSideRookFile;

// Hash keys (drawn once at start-up from a fixed seed).
extern uint64_t zobristPiece[14][64];   // [code - 1][rank * 8 + file]
extern uint64_t zobristEnPassant[64];   // entry 0 is 0
extern uint64_t zobristCastling[16];    // by castleLost
extern uint64_t zobristSide;

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void BuildRelativeRankTable();
void BuildBitCountTable();
void BuildAttackTable();
void BuildDistanceTable();
void BuildBitTables();
void MirrorPieceSquareTables();

// MT19937.
void InitGenRand(uint32_t seed);
void InitByArray(const uint32_t key[], int32_t length);
uint32_t GenRand32();
uint64_t Rand64();
void SeedRandom();

// Runs every builder of the board in start-up order and draws the keys.
// Calling it more than once is harmless.
void InitBoardTables();

// ---------------------------------------------------------------------------
// Operations
// ---------------------------------------------------------------------------

// Sums kept incrementally in cPosition::material and cPosition::pst.
int32_t SumMaterial(const cPosition* pos, uint32_t colour);
int32_t SumPieceSquare(const cPosition* pos, uint32_t colour);

class cBoard {
public:
    static void ClearBoard(cPosition* pos);
    // Links the piece lists and sets the occupied and piece bits from the cells.
    static void BuildPieceLists(cPosition* pos);
    static void BuildPawnBits(cPosition* pos);
    static void CopyPosition(cPosition* dst, const cPosition* src);
    static bool IsSquareAttacked(const cPosition* pos, uint32_t square, uint32_t colour);
    static bool IsInCheck(const cPosition* pos);
    static uint32_t FindCheckers(const cPosition* pos, uint32_t squares[2]);
    static int32_t PinDirection(const cPosition* pos, uint32_t square);
    static int32_t DiscoveryDirection(const cPosition* pos, uint32_t square);
    static uint32_t CountPieces(const cPosition* pos, uint32_t colour, uint32_t kind);
    static void InitPieceCounts(cPosition* pos);
    // Square of the colour's king (first node of its king list).
    static uint32_t KingSquare(const cPosition* pos, uint32_t colour) {
        return pos->node[LIST_HEADER + PieceCode(colour, KING)].next;
    }
};

class cMoveGen {
public:
    // Each writes moves from list on (room for MAX_MOVES) and returns one past the last.
    static cMoveEntry* GenerateMoves(const cPosition* pos, cMoveEntry* list);
    static cMoveEntry* GenerateCaptures(const cPosition* pos, cMoveEntry* list);
    static cMoveEntry* GenerateEvasions(cPosition* pos, cMoveEntry* list);
    static cMoveEntry* GenerateQuietChecks(const cPosition* pos, cMoveEntry* list);
};

bool IsIrreversible(cMove move);
bool IsLegalByMake(cPosition* pos, cMove move);

class cMoveMaker {
public:
    // Not to be asked while the side to move is in check (answers true then).
    static bool IsLegal(const cPosition* pos, cMove move);
    static bool GivesCheck(const cPosition* pos, cMove move);
    static void MakeMove(cPosition* pos, cMove move, cUndo* undo);
    static void UnmakeMove(cPosition* pos, cMove move, const cUndo* undo);
    static void MakeNullMove(cPosition* pos, cUndo* undo);
    static void UnmakeNullMove(cPosition* pos, const cUndo* undo);
};

class cZobrist {
public:
    static void InitZobristKeys();
    static uint64_t ComputePositionKey(const cPosition* pos);
    static uint64_t ComputePawnKey(const cPosition* pos);
};

extern cBoard board;
extern cMoveGen moveGen;
extern cMoveMaker moveMaker;
extern cZobrist zobrist;

// ---------------------------------------------------------------------------
// Table memory

// Writes into every page of memory, which must hold zeros (fresh from calloc),
// so the kernel maps all of it now: the tables are faulted in when they are
// taken, between a command and its "readyok", never inside a timed search.
void TouchZeroedPages(void* memory, size_t bytes);
