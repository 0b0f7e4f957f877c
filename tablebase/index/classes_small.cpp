// Index functions of the three- and four-piece classes (ids 1 to 35), each
// one instance of the common scheme.
#include "tablebase/index/scheme.h"
#include "tablebase/index/tbindex.h"

// Each use emits two functions by token pasting: for Name Kpk it defines CalcIndexKpkW and
// CalcIndexKpkB. Both pass their four arguments unchanged to the TbIndex instantiation for the
// class text. They differ only in the second template argument, 0 for W and 1 for B, so the side
// is fixed at compile time and these wrappers hold no runtime branch. Name and text must spell the
// same class, as nothing here checks that they agree.
#define TOVREK_TB_DEFINE_PAIR(Name, text)                                                         \
    uint32_t CalcIndex##Name##W(const cTbPieceSquares* first, const cTbPieceSquares* second,     \
                                uint32_t epSquare, uint32_t invert) {                            \
        return tbscheme::TbIndex<text, 0>(first, second, epSquare, invert);                      \
    }                                                                                            \
    uint32_t CalcIndex##Name##B(const cTbPieceSquares* first, const cTbPieceSquares* second,     \
                                uint32_t epSquare, uint32_t invert) {                            \
        return tbscheme::TbIndex<text, 1>(first, second, epSquare, invert);                      \
    }

// Thirty-five classes follow, each giving a W and B pair. Five have one man against the bare king,
// fifteen have one man on each side, and fifteen have two men against the bare king. Within a
// group the stronger man runs p, n, b, r, q.
TOVREK_TB_DEFINE_PAIR(Kpk, "kpk")
TOVREK_TB_DEFINE_PAIR(Knk, "knk")
TOVREK_TB_DEFINE_PAIR(Kbk, "kbk")
TOVREK_TB_DEFINE_PAIR(Krk, "krk")
TOVREK_TB_DEFINE_PAIR(Kqk, "kqk")

TOVREK_TB_DEFINE_PAIR(Kpkp, "kpkp")
TOVREK_TB_DEFINE_PAIR(Knkp, "knkp")
TOVREK_TB_DEFINE_PAIR(Knkn, "knkn")
TOVREK_TB_DEFINE_PAIR(Kbkp, "kbkp")
TOVREK_TB_DEFINE_PAIR(Kbkn, "kbkn")
TOVREK_TB_DEFINE_PAIR(Kbkb, "kbkb")
TOVREK_TB_DEFINE_PAIR(Krkp, "krkp")
TOVREK_TB_DEFINE_PAIR(Krkn, "krkn")
TOVREK_TB_DEFINE_PAIR(Krkb, "krkb")
TOVREK_TB_DEFINE_PAIR(Krkr, "krkr")
TOVREK_TB_DEFINE_PAIR(Kqkp, "kqkp")
TOVREK_TB_DEFINE_PAIR(Kqkn, "kqkn")
TOVREK_TB_DEFINE_PAIR(Kqkb, "kqkb")
TOVREK_TB_DEFINE_PAIR(Kqkr, "kqkr")
TOVREK_TB_DEFINE_PAIR(Kqkq, "kqkq")

TOVREK_TB_DEFINE_PAIR(Kppk, "kppk")
TOVREK_TB_DEFINE_PAIR(Knpk, "knpk")
TOVREK_TB_DEFINE_PAIR(Knnk, "knnk")
TOVREK_TB_DEFINE_PAIR(Kbpk, "kbpk")
TOVREK_TB_DEFINE_PAIR(Kbnk, "kbnk")
TOVREK_TB_DEFINE_PAIR(Kbbk, "kbbk")
TOVREK_TB_DEFINE_PAIR(Krpk, "krpk")
TOVREK_TB_DEFINE_PAIR(Krnk, "krnk")
TOVREK_TB_DEFINE_PAIR(Krbk, "krbk")
TOVREK_TB_DEFINE_PAIR(Krrk, "krrk")
TOVREK_TB_DEFINE_PAIR(Kqpk, "kqpk")
TOVREK_TB_DEFINE_PAIR(Kqnk, "kqnk")
TOVREK_TB_DEFINE_PAIR(Kqbk, "kqbk")
TOVREK_TB_DEFINE_PAIR(Kqrk, "kqrk")
TOVREK_TB_DEFINE_PAIR(Kqqk, "kqqk")
