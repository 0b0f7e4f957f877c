// evalfen FEN [FEN...]: prints the static evaluation of each position with
// the weights a search started in that position would use:
//   score <s> exact <0|1> kingsafety <white> <black> passed <white> <black>
// A FEN the reader refuses prints the reader's "Error FEN" and exits with 1.
#include <cstdio>

#include "board/board.h"
#include "eval/eval.h"
#include "tests/eval/eval_test_support.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: evalfen FEN [FEN...]\n");
        return 2;
    }
    evaltest::InitEngineOnce();
    static cPosition pos;
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        if (!evaltest::SetUp(&pos, argv[i])) {
            rc = 1;
            continue;
        }
        evaltest::ApplySearchOptions(pos.side);
        int32_t terms[4] = {0, 0, 0, 0};
        uint8_t exact = 0;
        const int32_t score = Evaluate(&pos, terms, exact);
        std::printf("score %d exact %d kingsafety %d %d passed %d %d\n", score, exact, terms[0], terms[1],
                    terms[2], terms[3]);
    }
    std::fflush(stdout);
    return rc;
}
