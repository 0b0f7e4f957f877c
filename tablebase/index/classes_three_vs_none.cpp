// Index functions of the five-piece classes with three men against a bare
// king (ids 111 to 145), each one instance of the common scheme.
#include "tablebase/index/scheme.h"
#include "tablebase/index/tbindex.h"

// Each of the thirty-five lines below yields a W and a B function, seventy in all, matching ids
// 111 to 145. Expanding the first gives CalcIndexKpppkW returning TbIndex<"kpppk", 0> and
// CalcIndexKpppkB returning TbIndex<"kpppk", 1> on the same arguments. Lines are grouped by the
// highest man, q last. Within a line the men never rise in the order p, n, b, r, q, so each
// combination of three men appears once.
TOVREK_TB_DEFINE_PAIR(Kpppk, "kpppk")

TOVREK_TB_DEFINE_PAIR(Knppk, "knppk")
TOVREK_TB_DEFINE_PAIR(Knnpk, "knnpk")
TOVREK_TB_DEFINE_PAIR(Knnnk, "knnnk")

TOVREK_TB_DEFINE_PAIR(Kbppk, "kbppk")
TOVREK_TB_DEFINE_PAIR(Kbnpk, "kbnpk")
TOVREK_TB_DEFINE_PAIR(Kbnnk, "kbnnk")
TOVREK_TB_DEFINE_PAIR(Kbbpk, "kbbpk")
TOVREK_TB_DEFINE_PAIR(Kbbnk, "kbbnk")
TOVREK_TB_DEFINE_PAIR(Kbbbk, "kbbbk")

TOVREK_TB_DEFINE_PAIR(Krppk, "krppk")
TOVREK_TB_DEFINE_PAIR(Krnpk, "krnpk")
TOVREK_TB_DEFINE_PAIR(Krnnk, "krnnk")
TOVREK_TB_DEFINE_PAIR(Krbpk, "krbpk")
TOVREK_TB_DEFINE_PAIR(Krbnk, "krbnk")
TOVREK_TB_DEFINE_PAIR(Krbbk, "krbbk")
TOVREK_TB_DEFINE_PAIR(Krrpk, "krrpk")
TOVREK_TB_DEFINE_PAIR(Krrnk, "krrnk")
TOVREK_TB_DEFINE_PAIR(Krrbk, "krrbk")
TOVREK_TB_DEFINE_PAIR(Krrrk, "krrrk")

TOVREK_TB_DEFINE_PAIR(Kqppk, "kqppk")
TOVREK_TB_DEFINE_PAIR(Kqnpk, "kqnpk")
TOVREK_TB_DEFINE_PAIR(Kqnnk, "kqnnk")
TOVREK_TB_DEFINE_PAIR(Kqbpk, "kqbpk")
TOVREK_TB_DEFINE_PAIR(Kqbnk, "kqbnk")
TOVREK_TB_DEFINE_PAIR(Kqbbk, "kqbbk")
TOVREK_TB_DEFINE_PAIR(Kqrpk, "kqrpk")
TOVREK_TB_DEFINE_PAIR(Kqrnk, "kqrnk")
TOVREK_TB_DEFINE_PAIR(Kqrbk, "kqrbk")
TOVREK_TB_DEFINE_PAIR(Kqrrk, "kqrrk")
TOVREK_TB_DEFINE_PAIR(Kqqpk, "kqqpk")
TOVREK_TB_DEFINE_PAIR(Kqqnk, "kqqnk")
TOVREK_TB_DEFINE_PAIR(Kqqbk, "kqqbk")
TOVREK_TB_DEFINE_PAIR(Kqqrk, "kqqrk")
TOVREK_TB_DEFINE_PAIR(Kqqqk, "kqqqk")
