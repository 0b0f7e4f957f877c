// Index functions of the six-piece classes, two pieces against two without
// pawns (ids 146 to 178), each one instance of the common scheme.
#include "tablebase/index/scheme.h"
#include "tablebase/index/tbindex.h"

// Gives each six-piece pawnless class of two pieces against two its W and B entry points, each a
// tbscheme::TbIndex instance that orients by the quadrant mirror and the diagonal rule and ignores
// epSquare and invert. Free pieces of one kind are numbered together: in kbbkbb with the first
// side moving, the two free bishops share 60 squares, a radix of 60 * 59 / 2 = 1770.
// BuildEnumerationTables must run first.
TOVREK_TB_DEFINE_PAIR(Knnknn, "knnknn")

TOVREK_TB_DEFINE_PAIR(Kbnknn, "kbnknn")
TOVREK_TB_DEFINE_PAIR(Kbbknn, "kbbknn")
TOVREK_TB_DEFINE_PAIR(Kbbkbn, "kbbkbn")
TOVREK_TB_DEFINE_PAIR(Kbbkbb, "kbbkbb")

TOVREK_TB_DEFINE_PAIR(Krnknn, "krnknn")
TOVREK_TB_DEFINE_PAIR(Krnkbb, "krnkbb")
TOVREK_TB_DEFINE_PAIR(Krbknn, "krbknn")
TOVREK_TB_DEFINE_PAIR(Krbkbb, "krbkbb")
TOVREK_TB_DEFINE_PAIR(Krrknn, "krrknn")
TOVREK_TB_DEFINE_PAIR(Krrkbn, "krrkbn")
TOVREK_TB_DEFINE_PAIR(Krrkbb, "krrkbb")
TOVREK_TB_DEFINE_PAIR(Krrkrn, "krrkrn")
TOVREK_TB_DEFINE_PAIR(Krrkrr, "krrkrr")

TOVREK_TB_DEFINE_PAIR(Kqnknn, "kqnknn")
TOVREK_TB_DEFINE_PAIR(Kqnkbb, "kqnkbb")
TOVREK_TB_DEFINE_PAIR(Kqnkrr, "kqnkrr")
TOVREK_TB_DEFINE_PAIR(Kqbknn, "kqbknn")
TOVREK_TB_DEFINE_PAIR(Kqbkbb, "kqbkbb")
TOVREK_TB_DEFINE_PAIR(Kqbkrr, "kqbkrr")
TOVREK_TB_DEFINE_PAIR(Kqrknn, "kqrknn")
TOVREK_TB_DEFINE_PAIR(Kqrkbb, "kqrkbb")
TOVREK_TB_DEFINE_PAIR(Kqrkrr, "kqrkrr")
TOVREK_TB_DEFINE_PAIR(Kqqknn, "kqqknn")
TOVREK_TB_DEFINE_PAIR(Kqqkbn, "kqqkbn")
TOVREK_TB_DEFINE_PAIR(Kqqkbb, "kqqkbb")
TOVREK_TB_DEFINE_PAIR(Kqqkrn, "kqqkrn")
TOVREK_TB_DEFINE_PAIR(Kqqkrb, "kqqkrb")
TOVREK_TB_DEFINE_PAIR(Kqqkrr, "kqqkrr")
TOVREK_TB_DEFINE_PAIR(Kqqkqn, "kqqkqn")
TOVREK_TB_DEFINE_PAIR(Kqqkqb, "kqqkqb")
TOVREK_TB_DEFINE_PAIR(Kqqkqr, "kqqkqr")
TOVREK_TB_DEFINE_PAIR(Kqqkqq, "kqqkqq")
