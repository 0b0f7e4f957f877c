/*
 * Support for the search tests: it starts the engine once, builds positions from FEN, lists legal
 * moves and their texts, plays moves given as text, and answers mate questions by exhaustive
 * search. The move list and mate solver share the rule that a generated move counts only when
 * IsLegalByMake accepts it, and the solver makes and unmakes moves on the caller's position,
 * leaving it as it found it.
 */
#include "search_test_util.h"

#include <gtest/gtest.h>

#include "search/search.h"
#include "uci/uci.h"

void InitSearchTestEngine() {
    // The static flag lets every test suite call this in its set-up while the engine is
    // initialised only once per process.
    static bool done = false;
    if (done) return;
    done = true;
    InitEngine();
    engineOptions.ApplyOptions(WHITE);
}

std::unique_ptr<cPosition> PositionFromFen(const std::string& fen) {
    auto pos = std::make_unique<cPosition>();
    uci.SetFen(pos.get(), fen.c_str());
    if (pos->board == nullptr) {
        // Keep the test running on a sound position; the failure is reported.
        ADD_FAILURE() << "FEN refused: " << fen;
        uci.SetFen(pos.get(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    }
    return pos;
}

std::vector<cMove> LegalMoves(cPosition* pos) {
    cMoveEntry list[MAX_MOVES];
    // In check only evasions are generated; either way pseudo-legal entries are filtered below.
    cMoveEntry* end = pos->checkers != 0 ? cMoveGen::GenerateEvasions(pos, list)
                                         : cMoveGen::GenerateMoves(pos, list);
    std::vector<cMove> moves;
    for (cMoveEntry* e = list; e < end; ++e)
        if (IsLegalByMake(pos, e->move)) moves.push_back(e->move);
    return moves;
}

std::string MoveText(cMove move) {
    char buf[16];
    return uci.MoveToText(move, buf);
}

std::vector<std::string> LegalMoveTexts(cPosition* pos) {
    std::vector<std::string> texts;
    for (cMove m : LegalMoves(pos)) texts.push_back(MoveText(m));
    return texts;
}

// Moves stay made and their undo records are dropped; on a false return the moves before the bad
// one remain on the board.
bool MakeMovesFromText(cPosition* pos, const std::vector<std::string>& moves) {
    for (const std::string& text : moves) {
        const cMove m = uci.ParseMove(pos, text.c_str());
        if (m == 0 || !IsLegalByMake(pos, m)) return false;
        cUndo undo;
        cMoveMaker::MakeMove(pos, m, &undo);
    }
    return true;
}

bool IsCheckmated(cPosition* pos) { return pos->checkers != 0 && LegalMoves(pos).empty(); }

bool MatesWithin(cPosition* pos, int n) {
    if (n <= 0) return false;
    for (cMove m : LegalMoves(pos)) {
        cUndo undo;
        cMoveMaker::MakeMove(pos, m, &undo);
        bool forced = true;
        const std::vector<cMove> replies = LegalMoves(pos);
        // With n = 1 a move mates only when it leaves no reply and gives check; any reply reaches
        // MatesWithin with n = 0, which returns false.
        if (replies.empty()) {
            forced = pos->checkers != 0;  // stalemate is no mate
        } else {
            for (cMove r : replies) {
                cUndo undo2;
                cMoveMaker::MakeMove(pos, r, &undo2);
                const bool mates = MatesWithin(pos, n - 1);
                cMoveMaker::UnmakeMove(pos, r, &undo2);
                if (!mates) {
                    forced = false;
                    break;
                }
            }
        }
        cMoveMaker::UnmakeMove(pos, m, &undo);
        if (forced) return true;
    }
    return false;
}
