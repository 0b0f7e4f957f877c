// Runs the per-colour terms of the evaluation on a position and hands back
// the sums, for tests of single terms.
#pragma once

#include <string>

#include "eval/eval_internal.h"
#include "tests/eval/eval_test_support.h"

namespace evaltest {

inline cEvalSums Sums(cPosition* pos, const std::string& fen) {
    cEvalSums sums{};
    if (!SetUp(pos, fen)) return sums;
    ResetEvalSums(pos, &sums);
    EvaluatePieceTerms(pos, cPawnHash::EvaluatePawns(pos), &sums);
    return sums;
}

}  // namespace evaltest
