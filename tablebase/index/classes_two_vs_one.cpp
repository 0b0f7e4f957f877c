// Index functions of the five-piece classes with two men against one (ids 36
// to 110), each one instance of the common scheme.
#include "tablebase/index/scheme.h"
#include "tablebase/index/tbindex.h"

// Gives each five-piece class of two men against one two entry points: W indexes with the first
// side to move, B with the second, each a tbscheme::TbIndex instance whose layout is derived at
// compile time from the quoted name. A result is the enumerated block number times the product of
// the free radices plus the free placement: krnkb with the first side moving yields (offset + r) *
// 60 + the bishop's number, since two kings and two enumerated men leave 60 squares. Classes with
// pawns on both sides add an en-passant range when epSquare is not TB_NO_EP_SQUARE.
// BuildEnumerationTables must run first, since the index reads its tables.
TOVREK_TB_DEFINE_PAIR(Kppkp, "kppkp")
TOVREK_TB_DEFINE_PAIR(Kppkn, "kppkn")
TOVREK_TB_DEFINE_PAIR(Kppkb, "kppkb")
TOVREK_TB_DEFINE_PAIR(Kppkr, "kppkr")
TOVREK_TB_DEFINE_PAIR(Kppkq, "kppkq")

TOVREK_TB_DEFINE_PAIR(Knpkp, "knpkp")
TOVREK_TB_DEFINE_PAIR(Knpkn, "knpkn")
TOVREK_TB_DEFINE_PAIR(Knpkb, "knpkb")
TOVREK_TB_DEFINE_PAIR(Knpkr, "knpkr")
TOVREK_TB_DEFINE_PAIR(Knpkq, "knpkq")

TOVREK_TB_DEFINE_PAIR(Knnkp, "knnkp")
TOVREK_TB_DEFINE_PAIR(Knnkn, "knnkn")
TOVREK_TB_DEFINE_PAIR(Knnkb, "knnkb")
TOVREK_TB_DEFINE_PAIR(Knnkr, "knnkr")
TOVREK_TB_DEFINE_PAIR(Knnkq, "knnkq")

TOVREK_TB_DEFINE_PAIR(Kbpkp, "kbpkp")
TOVREK_TB_DEFINE_PAIR(Kbpkn, "kbpkn")
TOVREK_TB_DEFINE_PAIR(Kbpkb, "kbpkb")
TOVREK_TB_DEFINE_PAIR(Kbpkr, "kbpkr")
TOVREK_TB_DEFINE_PAIR(Kbpkq, "kbpkq")

TOVREK_TB_DEFINE_PAIR(Kbnkp, "kbnkp")
TOVREK_TB_DEFINE_PAIR(Kbnkn, "kbnkn")
TOVREK_TB_DEFINE_PAIR(Kbnkb, "kbnkb")
TOVREK_TB_DEFINE_PAIR(Kbnkr, "kbnkr")
TOVREK_TB_DEFINE_PAIR(Kbnkq, "kbnkq")

TOVREK_TB_DEFINE_PAIR(Kbbkp, "kbbkp")
TOVREK_TB_DEFINE_PAIR(Kbbkn, "kbbkn")
TOVREK_TB_DEFINE_PAIR(Kbbkb, "kbbkb")
TOVREK_TB_DEFINE_PAIR(Kbbkr, "kbbkr")
TOVREK_TB_DEFINE_PAIR(Kbbkq, "kbbkq")

TOVREK_TB_DEFINE_PAIR(Krpkp, "krpkp")
TOVREK_TB_DEFINE_PAIR(Krpkn, "krpkn")
TOVREK_TB_DEFINE_PAIR(Krpkb, "krpkb")
TOVREK_TB_DEFINE_PAIR(Krpkr, "krpkr")
TOVREK_TB_DEFINE_PAIR(Krpkq, "krpkq")

TOVREK_TB_DEFINE_PAIR(Krnkp, "krnkp")
TOVREK_TB_DEFINE_PAIR(Krnkn, "krnkn")
TOVREK_TB_DEFINE_PAIR(Krnkb, "krnkb")
TOVREK_TB_DEFINE_PAIR(Krnkr, "krnkr")
TOVREK_TB_DEFINE_PAIR(Krnkq, "krnkq")

TOVREK_TB_DEFINE_PAIR(Krbkp, "krbkp")
TOVREK_TB_DEFINE_PAIR(Krbkn, "krbkn")
TOVREK_TB_DEFINE_PAIR(Krbkb, "krbkb")
TOVREK_TB_DEFINE_PAIR(Krbkr, "krbkr")
TOVREK_TB_DEFINE_PAIR(Krbkq, "krbkq")

TOVREK_TB_DEFINE_PAIR(Krrkp, "krrkp")
TOVREK_TB_DEFINE_PAIR(Krrkn, "krrkn")
TOVREK_TB_DEFINE_PAIR(Krrkb, "krrkb")
TOVREK_TB_DEFINE_PAIR(Krrkr, "krrkr")
TOVREK_TB_DEFINE_PAIR(Krrkq, "krrkq")

TOVREK_TB_DEFINE_PAIR(Kqpkp, "kqpkp")
TOVREK_TB_DEFINE_PAIR(Kqpkn, "kqpkn")
TOVREK_TB_DEFINE_PAIR(Kqpkb, "kqpkb")
TOVREK_TB_DEFINE_PAIR(Kqpkr, "kqpkr")
TOVREK_TB_DEFINE_PAIR(Kqpkq, "kqpkq")

TOVREK_TB_DEFINE_PAIR(Kqnkp, "kqnkp")
TOVREK_TB_DEFINE_PAIR(Kqnkn, "kqnkn")
TOVREK_TB_DEFINE_PAIR(Kqnkb, "kqnkb")
TOVREK_TB_DEFINE_PAIR(Kqnkr, "kqnkr")
TOVREK_TB_DEFINE_PAIR(Kqnkq, "kqnkq")

TOVREK_TB_DEFINE_PAIR(Kqbkp, "kqbkp")
TOVREK_TB_DEFINE_PAIR(Kqbkn, "kqbkn")
TOVREK_TB_DEFINE_PAIR(Kqbkb, "kqbkb")
TOVREK_TB_DEFINE_PAIR(Kqbkr, "kqbkr")
TOVREK_TB_DEFINE_PAIR(Kqbkq, "kqbkq")

TOVREK_TB_DEFINE_PAIR(Kqrkp, "kqrkp")
TOVREK_TB_DEFINE_PAIR(Kqrkn, "kqrkn")
TOVREK_TB_DEFINE_PAIR(Kqrkb, "kqrkb")
TOVREK_TB_DEFINE_PAIR(Kqrkr, "kqrkr")
TOVREK_TB_DEFINE_PAIR(Kqrkq, "kqrkq")

TOVREK_TB_DEFINE_PAIR(Kqqkp, "kqqkp")
TOVREK_TB_DEFINE_PAIR(Kqqkn, "kqqkn")
TOVREK_TB_DEFINE_PAIR(Kqqkb, "kqqkb")
TOVREK_TB_DEFINE_PAIR(Kqqkr, "kqqkr")
TOVREK_TB_DEFINE_PAIR(Kqqkq, "kqqkq")
