// Perft counts from the EPD files of the test data folder through the search's legality path,
// and per-node checks of every incrementally kept field.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "tests/board/board_test_util.h"
#include "tests/support/epd.h"
#include "uci/uci.h"

namespace {

#ifdef TOVREK_SANITIZED
// Sanitized builds check only perft counts up to 300000 nodes; other builds go up to ten million.
// Larger counts are left to PerftDeep.
constexpr uint64_t CI_NODE_LIMIT = 300000;
#else
constexpr uint64_t CI_NODE_LIMIT = 10000000;
#endif

// For each EPD position, runs perft at every depth whose expected count lies in [minNodes,
// maxNodes], both ends inclusive. It then rechecks the derived fields on the same position.
void RunPerftFile(const char* name, uint64_t minNodes, uint64_t maxNodes) {
    std::vector<cPerftCase> cases;
    std::string error;
    ASSERT_TRUE(ReadPerftFile(name, &cases, &error)) << error;
    static cPosition pos;
    int checked = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(boardtest::SetUp(&pos, c.fen.c_str())) << c.fen;
        for (auto [depth, expected] : c.counts) {
            // The Perft and PerftDeep limits split each file's counts with no overlap or gap. In a
            // sanitized build, a count of 300000 runs under Perft and 300001 under PerftDeep.
            if (expected < minNodes || expected > maxNodes) continue;
            EXPECT_EQ(boardtest::Perft(&pos, depth), expected) << c.fen << " depth " << depth;
            ++checked;
        }
        // Every depth ran on this one position, so a perft walk that failed to restore
        // incrementally kept state shows up here as a mismatch against the recount.
        EXPECT_EQ(boardtest::CheckDerivedFields(&pos), "") << c.fen;
    }
    // Only the shallow suites check this. The total number of counts checked must reach the number
    // of positions, so a limit that skipped most counts fails instead of passing silently.
    if (minNodes == 0) {
        EXPECT_GE(checked, static_cast<int>(cases.size()));
    }
}

TEST(Perft, StandardPositions) { RunPerftFile("perft.epd", 0, CI_NODE_LIMIT); }
TEST(Perft, Chess960Positions) { RunPerftFile("perft960.epd", 0, CI_NODE_LIMIT); }
// Every remaining count of the files (release build only).
TEST(PerftDeep, StandardPositions) { RunPerftFile("perft.epd", CI_NODE_LIMIT + 1, UINT64_MAX); }
TEST(PerftDeep, Chess960Positions) { RunPerftFile("perft960.epd", CI_NODE_LIMIT + 1, UINT64_MAX); }

// Walks the tree and checks at every node: derived fields against a recount,
// make/unmake restoring the record, the capture and evasion generators
// against filtered full lists, quiet checks and GivesCheck against made
// moves, and the move text round trip.
class NodeChecker {
public:
    // The checker borrows the position; it makes and unmakes moves on it in place.
    explicit NodeChecker(cPosition* pos) : pos_(pos) {}
    // Checks the current node, then recurses into each move from the search's legality path.
    // Recursion stops at depth 0, or once the running test has recorded a failure; an ASSERT
    // inside a void function returns only from that function, so this check is what cuts the rest
    // of the walk short.
    void Walk(int depth) {
        CheckNode();
        if (depth == 0 || ::testing::Test::HasFailure()) return;
        for (cMove m : boardtest::LegalMoves(pos_)) {
            cPosition before;
            // A full copy taken before the move lets the unmake be compared field by field against
            // it.
            cBoard::CopyPosition(&before, pos_);
            cUndo undo;
            cMoveMaker::MakeMove(pos_, m, &undo);
            Walk(depth - 1);
            cMoveMaker::UnmakeMove(pos_, m, &undo);
            const std::string diff = boardtest::ComparePositions(&before, pos_);
            // The message names the move whose unmake left the position different from the copy.
            ASSERT_EQ(diff, "") << "unmake of " << boardtest::MoveText(m);
        }
    }
    // Counts CheckNode calls, root included.
    uint64_t nodes = 0;

private:
    void CheckNode() {
        ++nodes;
        const std::string derived = boardtest::CheckDerivedFields(pos_);
        ASSERT_EQ(derived, "") << Path();
        cMoveEntry list[MAX_MOVES];
        // The pseudo-legal moves are sorted so that each comparison below is order-free. The same
        // array serves as scratch space for every generator call in this node.
        const std::vector<cMove> all = boardtest::Sorted(list, cMoveGen::GenerateMoves(pos_, list));
        std::vector<cMove> legal;
        for (cMove m : all)
            if (IsLegalByMake(pos_, m)) legal.push_back(m);
        // The legality path's list is sorted the same way so it can be compared with the
        // make-filtered list.
        std::vector<cMove> viaSearchPath = boardtest::LegalMoves(pos_);
        std::sort(viaSearchPath.begin(), viaSearchPath.end());
        // In check, evasions must match the legal moves exactly, and generating them must leave
        // the position unchanged. The legality-path comparison is made only when not in check.
        if (pos_->checkers) {
            const std::vector<cMove> evasions = boardtest::Sorted(list, cMoveGen::GenerateEvasions(pos_, list));
            ASSERT_EQ(evasions, legal) << "evasions " << Path();
            ASSERT_EQ(boardtest::CheckDerivedFields(pos_), "") << "evasions changed the position";
        } else {
            ASSERT_EQ(viaSearchPath, legal) << "IsLegal " << Path();
            std::vector<cMove> captures;
            // The reference captures are captures without promotion, plus queen promotions whether
            // or not they capture; under-promotions are left out. It is filtered from the
            // pseudo-legal list, so GenerateCaptures is judged before legality.
            for (cMove m : all)
                if ((MoveCaptured(m) && MovePromotion(m) == 0) || MovePromotion(m) == QUEEN) captures.push_back(m);
            ASSERT_EQ(boardtest::Sorted(list, cMoveGen::GenerateCaptures(pos_, list)), captures)
                << "captures " << Path();
            std::vector<cMove> quietChecks;
            std::vector<cMove> generatedChecks;
            // GivesCheck is compared with the result of actually making the move, but only for
            // moves that are not promotions, castling or en passant. The quiet-check reference is
            // the legal, non-special, non-capturing checking moves, and it stays in sorted order
            // because legal was built from the sorted list.
            for (cMove m : legal) {
                const bool gives = GivesCheckByMake(m);
                const bool special = MovePromotion(m) || (m & (MOVE_CASTLING | MOVE_EN_PASSANT));
                if (!special) {
                    ASSERT_EQ(cMoveMaker::GivesCheck(pos_, m), gives) << boardtest::MoveText(m) << Path();
                }
                if (gives && !special && !MoveCaptured(m)) quietChecks.push_back(m);
            }
            // The generated quiet checks are filtered by making the move before comparison, so the
            // generator may emit moves that turn out illegal without failing this check.
            for (cMove m : boardtest::Sorted(list, cMoveGen::GenerateQuietChecks(pos_, list)))
                if (IsLegalByMake(pos_, m)) generatedChecks.push_back(m);
            ASSERT_EQ(generatedChecks, quietChecks) << "quiet checks " << Path();
        }
        // Round trip: each move's text must parse back to the same move. A castling move may
        // instead parse as another pseudo-legal move, the plain king step, and then its
        // king-takes-rook spelling must parse to the castling move.
        for (cMove m : all) {
            const std::string text = boardtest::MoveText(m);
            const cMove parsed = cUci().ParseMove(pos_, text.c_str());
            if (parsed == m) continue;
            // A castling king step that reads like a plain king move is typed as king takes rook.
            ASSERT_TRUE(m & MOVE_CASTLING) << text << Path();
            ASSERT_NE(std::find(all.begin(), all.end(), parsed), all.end()) << text;
            char rookText[8];
            // 112 is the first square of rank 8 in the 16-wide board (7 * 16).
            const uint32_t base = pos_->side ? 112 : 0;
            // MoveTo & 15 is the target file, and file 6 (g) marks king side. For Black castling
            // to g8, 118 & 15 = 6, so with the rook on the h-file the rook square is 112 + 7 =
            // 119.
            const uint32_t rook = base + ((MoveTo(m) & 15) == 6 ? kingSideRookFile : queenSideRookFile);
            // Builds a king move from the king's square to the rook's square, only to get its
            // text.
            cUci().MoveToText(MakeMoveWord(MoveFrom(m), rook, KING), rookText);
            ASSERT_EQ(cUci().ParseMove(pos_, rookText), m) << rookText << Path();
        }
    }

    // Makes the move, reads checkers, then unmakes. This serves as the reference answer for
    // GivesCheck and for the quiet-check lists.
    bool GivesCheckByMake(cMove m) {
        cUndo undo;
        cMoveMaker::MakeMove(pos_, m, &undo);
        const bool check = pos_->checkers != 0;
        cMoveMaker::UnmakeMove(pos_, m, &undo);
        return check;
    }

    // Uses the position's lastMove to point failure messages at the node where the check failed.
    std::string Path() const {
        return " at the node after " + boardtest::MoveText(pos_->lastMove);
    }

    cPosition* pos_;
};

struct cWalkCase {
    const char* fen;
    int depth;
};

TEST(PerftNodes, EveryNodeKeepsItsFieldsAndGeneratorsAgree) {
    const cWalkCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 2},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 2},
        {"4k3/8/8/8/8/8/8/rR2K3 w B - 0 1", 3},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", 3},
    };
#ifdef TOVREK_SANITIZED
    // Sanitized builds walk one ply less, and std::max below keeps at least one ply: depth 2
    // becomes 1, and depth 1 stays 1.
    const int trim = 1;
#else
    const int trim = 0;
#endif
    static cPosition pos;
    for (const cWalkCase& c : cases) {
        ASSERT_TRUE(boardtest::SetUp(&pos, c.fen)) << c.fen;
        NodeChecker checker(&pos);
        checker.Walk(std::max(1, c.depth - trim));
        // Stops at the first failing position and names its FEN.
        ASSERT_FALSE(::testing::Test::HasFailure()) << c.fen;
        // Requires more than 20 nodes, which guards against a walk that stopped early.
        EXPECT_GT(checker.nodes, 20u);
    }
}

// Random set-ups, many of them odd (Chess960 castling files, checks from
// several pieces, en-passant squares): whatever the reader accepts must keep
// every node check of the walk above. Deterministic seed.
std::string RandomFen(std::mt19937& rng) {
    // cells[rank][file], where rank 0 is White's back rank and a space marks an empty square.
    char cells[8][8];
    for (auto& rank : cells)
        for (char& c : rank) c = ' ';
    // Returns a value in [0, n), so n must be positive.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::string castling;
    // Back ranks with a king between two rooks, as castling needs.
    for (int colour = 0; colour < 2; ++colour) {
        const int rank = colour ? 7 : 0;
        // One side in three gets no back-rank set-up.
        if (pick(3) == 0) continue;
        // The king goes on a file from 1 to 6, leaving room for a rook on each side. If king is 1,
        // left is 0 and right falls in 2..7; if king is 6, right is always 7.
        const int king = 1 + pick(6);
        const int left = pick(king);
        const int right = king + 1 + pick(7 - king);
        cells[rank][king] = colour ? 'k' : 'K';
        cells[rank][left] = colour ? 'r' : 'R';
        cells[rank][right] = colour ? 'r' : 'R';
        const char base = colour ? 'a' : 'A';
        // Castling rights are written as rook-file letters, upper case for White, so a rook on
        // file 7 gives 'H'. Sometimes "KQ" or "kq" is appended as well, so a side can carry both
        // forms.
        if (pick(2)) castling += static_cast<char>(base + right);
        if (pick(2)) castling += static_cast<char>(base + left);
        if (pick(4) == 0) castling += colour ? "kq" : "KQ";
    }
    const char* pieces = "PNBRQpnbrq";
    // Adds up to 19 random pieces, skipping occupied squares, so fewer may land. Pawns can fall on
    // any rank, and the reader must decide whether to accept that.
    const int extra = pick(20);
    for (int i = 0; i < extra; ++i) {
        const int r = pick(8), f = pick(8);
        if (cells[r][f] == ' ') cells[r][f] = pieces[pick(10)];
    }
    // Half the time a pawn that has just made a double step, often with a pawn beside it.
    const bool white = pick(2) == 0;
    const int epFile = pick(8);
    // Half the time, a pawn of the side not to move is placed as if it had just made a double
    // step. Its passing square and start square are cleared.
    if (pick(2)) {
        const int pawnRank = white ? 4 : 3, passRank = white ? 5 : 2, fromRank = white ? 6 : 1;
        cells[pawnRank][epFile] = white ? 'p' : 'P';
        cells[passRank][epFile] = ' ';
        cells[fromRank][epFile] = ' ';
        // The neighbouring pawn goes on one adjacent file. A file outside 0..7 is skipped.
        const int side = epFile + (pick(2) ? 1 : -1);
        if (side >= 0 && side < 8 && pick(3)) cells[pawnRank][side] = white ? 'P' : 'p';
    }
    // A missing king gets up to 64 random tries at an empty square, so a crowded board can still
    // end up without a king.
    for (const char king : {'K', 'k'}) {
        bool placed = false;
        for (auto& rank : cells)
            for (char c : rank) placed |= c == king;
        for (int tries = 0; !placed && tries < 64; ++tries) {
            const int r = pick(8), f = pick(8);
            if (cells[r][f] == ' ') {
                cells[r][f] = king;
                placed = true;
            }
        }
    }
    std::string fen;
    // Writes ranks from 8 down to 1, turning each run of empty squares into a digit.
    for (int r = 7; r >= 0; --r) {
        int gap = 0;
        for (int f = 0; f < 8; ++f) {
            if (cells[r][f] == ' ') {
                ++gap;
                continue;
            }
            if (gap) fen += static_cast<char>('0' + gap);
            gap = 0;
            fen += cells[r][f];
        }
        if (gap) fen += static_cast<char>('0' + gap);
        if (r) fen += '/';
    }
    fen += white ? " w " : " b ";
    fen += castling.empty() ? "-" : castling;
    fen += ' ';
    // An en-passant square is always written on epFile, whether or not a pawn was placed, so the
    // reader sees many squares it has to judge.
    fen += static_cast<char>('a' + epFile);
    fen += white ? '6' : '3';
    fen += " 0 1";
    return fen;
}

TEST(PerftNodes, RandomSetUpsKeepEveryNodeCheck) {
#ifdef TOVREK_SANITIZED
    const int tries = 150;
#else
    const int tries = 800;
#endif
    // A fixed seed makes every run draw the same FENs.
    std::mt19937 rng(20261214);
    static cPosition pos;
    int accepted = 0, withCastling = 0, withEnPassant = 0, inCheck = 0;
    for (int i = 0; i < tries; ++i) {
        const std::string fen = RandomFen(rng);
        ::testing::internal::CaptureStdout();
        const bool ok = boardtest::SetUp(&pos, fen.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(out, ok ? "" : "Error FEN\n") << fen;
        if (!ok) continue;
        ++accepted;
        // These counters record how often accepted set-ups have castleLost other than 15, an
        // en-passant square or checkers. Each must exceed a twentieth of the tries, for example
        // more than 40 of 800.
        withCastling += pos.castleLost != 15;
        withEnPassant += pos.epSquare != 0;
        inCheck += pos.checkers != 0;
        NodeChecker checker(&pos);
        // Walks two plies from each accepted set-up.
        checker.Walk(2);
        ASSERT_FALSE(::testing::Test::HasFailure()) << fen;
    }
    // More than a quarter of the FENs must be accepted, for example over 200 of 800.
    EXPECT_GT(accepted, tries / 4);
    // The odd cases the walk is meant for do come up.
    EXPECT_GT(withCastling, tries / 20);
    EXPECT_GT(inCheck, tries / 20);
    EXPECT_GT(withEnPassant, tries / 20);
}

}  // namespace
