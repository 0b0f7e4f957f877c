/*
 * Wraps engine start-up, FEN reading and writing, legal-move listing, random-game sampling and a
 * call of Evaluate for the evaluation tests. InitEngineOnce runs first. SetUp zeroes a position
 * before the FEN reader fills it. LegalMoves keeps the generated moves that survive IsLegalByMake.
 * RandomGamePositions chains SetUp, LegalMoves and ToFen over plies drawn from a seeded generator,
 * and several helpers keep static buffers between calls.
 */
#include "tests/eval/eval_test_support.h"

#include <cstring>
#include <random>

#include "eval/eval.h"
#include "uci/uci.h"

namespace evaltest {

void InitEngineOnce() {
    // Static flag: later calls return at once, so start-up and the option change happen once per
    // process.
    static bool done = false;
    if (done) return;
    done = true;
    InitEngine();
    // The evaluation never reads the transposition table: keep it small.
    engineOptions.SetOption("Hash", "4");
}

bool SetUp(cPosition* pos, const std::string& fen) {
    // Zeroing first lets the board check below tell whether the reader filled the position.
    std::memset(pos, 0, sizeof *pos);
    uci.SetFen(pos, fen.c_str());
    return pos->board != nullptr;
}

void ApplySearchOptions(uint32_t side) { engineOptions.ApplyOptions(static_cast<int>(side)); }

namespace {

char PieceLetter(uint32_t cell) {
    static const char LETTERS[] = " PNBRQK";
    // The low three bits index the letters; black letters are shifted to lower case.
    const char c = LETTERS[cell & 7];
    return ColourOf(cell) == WHITE ? c : static_cast<char>(c + ('a' - 'A'));
}

// Writes the FEN of pos, mirrored by colour when mirror is set.
std::string WriteFen(const cPosition* pos, bool mirror) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        // When mirroring, the first FEN rank written is read from rank 0.
        const int srcRank = mirror ? 7 - rank : rank;
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            uint32_t cell = pos->board[MakeSquare(file, srcRank)];
            if (cell == EMPTY) {
                ++empty;
                continue;
            }
            // Flipping bit 3 swaps the piece's colour in the mirrored FEN.
            if (mirror) cell ^= 8;
            if (empty) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += PieceLetter(cell);
        }
        if (empty) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    const uint32_t side = mirror ? pos->side ^ 1 : pos->side;
    fen += side == WHITE ? " w " : " b ";
    uint32_t lost = pos->castleLost;
    // Swaps the white and black pairs of castling bits, e.g. lost 1 (white king side gone) becomes
    // 4.
    if (mirror) lost = ((lost & 3) << 2) | ((lost >> 2) & 3);
    std::string castle;
    if (!(lost & 1)) castle += 'K';
    if (!(lost & 2)) castle += 'Q';
    if (!(lost & 4)) castle += 'k';
    if (!(lost & 8)) castle += 'q';
    fen += castle.empty() ? "-" : castle;
    fen += ' ';
    if (pos->epSquare == 0) {
        fen += '-';
    } else {
        // XOR 112 flips the rank in the 128-cell layout, e.g. 83 (d6) becomes 35 (d3).
        const int32_t ep = static_cast<int32_t>(mirror ? pos->epSquare ^ 112 : pos->epSquare);
        fen += static_cast<char>('a' + FileOf(ep));
        fen += static_cast<char>('1' + RankOf(ep));
    }
    // The full-move number is always written as 1.
    fen += ' ' + std::to_string(pos->fifty) + " 1";
    return fen;
}

}  // namespace

std::string ToFen(const cPosition* pos) { return WriteFen(pos, false); }
std::string MirrorFen(const cPosition* pos) { return WriteFen(pos, true); }

std::vector<cMove> LegalMoves(cPosition* pos) {
    static cMoveEntry buffer[MAX_MOVES];
    // In check only evasions are generated; either list still goes through the legality test
    // below.
    cMoveEntry* end = pos->checkers != 0 ? cMoveGen::GenerateEvasions(pos, buffer)
                                         : cMoveGen::GenerateMoves(pos, buffer);
    std::vector<cMove> moves;
    for (cMoveEntry* e = buffer; e != end; ++e) {
        if (IsLegalByMake(pos, e->move)) moves.push_back(e->move);
    }
    return moves;
}

std::vector<std::string> RandomGamePositions(uint32_t seed, int games, int pliesPerGame, int keepEvery) {
    std::mt19937 rng(seed);
    std::vector<std::string> fens;
    // One position reused across games; SetUp resets it at the start of each game.
    static cPosition pos;
    for (int g = 0; g < games; ++g) {
        SetUp(&pos, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
        for (int ply = 1; ply <= pliesPerGame; ++ply) {
            const std::vector<cMove> moves = LegalMoves(&pos);
            if (moves.empty()) break;
            cUndo undo;
            cMoveMaker::MakeMove(&pos, moves[rng() % moves.size()], &undo);
            // E.g. 200 plies with keepEvery 20 keep 10 positions per game, fewer if a game ends
            // early.
            if (ply % keepEvery == 0) fens.push_back(ToFen(&pos));
        }
    }
    return fens;
}

int32_t Eval(const cPosition* pos, int32_t terms[4], uint8_t* exact) {
    // Takes the terms when the caller passes no array.
    int32_t scratch[4] = {0, 0, 0, 0};
    uint8_t flag = 0;
    const int32_t score = Evaluate(pos, terms != nullptr ? terms : scratch, flag);
    if (exact != nullptr) *exact = flag;
    return score;
}

}  // namespace evaltest
