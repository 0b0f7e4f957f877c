// Static exchange on one square: least valuable attacker first, x-rays
// through the pieces that took part, kings as attackers.
#include <gtest/gtest.h>

#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"
#include "uci/uci.h"

namespace {

using namespace evaltest;

TEST(StaticExchange, Examples) {
    InitEngineOnce();
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int32_t value;
        const char* why;
    };
    const Case cases[] = {
        {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1", "d5", 256 - 1280, "rook takes a pawn defended by a pawn"},
        {"4k3/8/2p5/3p4/8/8/3R4/3RK3 w - - 0 1", "d2", "d5", -768, "the second rook x-rays through the first"},
        {"4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 1280, "pawn takes an undefended rook"},
        {"4k3/8/8/8/8/8/8/3RK3 w - - 0 1", "d1", "d5", 0, "nothing captured, nothing attacks"},
        {"4k3/8/2p5/8/8/8/8/3RK3 w - - 0 1", "d1", "d5", -1280, "a move onto a guarded square"},
        {"8/8/8/8/8/4k3/3p4/3RK3 w - - 0 1", "d1", "d2", 256, "kings recapture at 4096"},
        {"4k3/8/8/3p4/2P5/8/8/4K3 b - - 0 1", "d5", "c4", 256, "black pawn takes"},
        {"4k3/8/4q3/3p4/4N3/8/8/4K3 w - - 0 1", "e4", "d6", -832, "knight steps onto a square the queen holds"},
        {"4k3/8/8/3p4/3R4/8/8/3rK3 w - - 0 1", "d4", "d5", 256 - 1280, "the only defender stands behind the taker"},
        {"r3k3/8/8/8/8/8/8/N3K3 b - - 0 1", "a8", "a1", 832, "a corner target: the pawn cells below it are off the board"},
    };
    cPosition pos{};
    for (const Case& c : cases) {
        ASSERT_TRUE(evaltest::SetUp(&pos, c.fen)) << c.fen;
        const uint32_t from = static_cast<uint32_t>(uci.SquareFromText(c.from));
        const uint32_t to = static_cast<uint32_t>(uci.SquareFromText(c.to));
        EXPECT_EQ(StaticExchange(&pos, from, to), c.value) << c.why << ": " << c.fen;
    }
}

}  // namespace
