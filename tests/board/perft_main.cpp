// Test-only perft tool: "perft FEN DEPTH" prints the leaf count;
// "perft --divide FEN DEPTH" first prints the count below each root move.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/board/board_test_util.h"

// Only the first argument may be "--divide", and exactly a FEN and a depth must follow it; any
// other shape prints the usage line and exits with 2.
int main(int argc, char** argv) {
    bool divide = false;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--divide") == 0) {
        divide = true;
        ++arg;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: perft [--divide] FEN DEPTH\n");
        return 2;
    }
    char* endp = nullptr;
    const long depth = std::strtol(argv[arg + 1], &endp, 10);
    // endp must reach the terminator, so text such as "3x" is refused; the 0 to 20 range keeps the
    // later cast to int exact.
    if (*endp != '\0' || depth < 0 || depth > 20) {
        std::fprintf(stderr, "perft: depth must be a number from 0 to 20\n");
        return 2;
    }
    static cPosition pos;
    // A refused FEN exits with 1, apart from the usage and depth errors that exit with 2.
    if (!boardtest::SetUp(&pos, argv[arg])) return 1;  // the reader printed "Error FEN"
    uint64_t total = 0;
    // At depth 0 there is nothing to split, so divide falls through to the plain count.
    if (divide && depth > 0) {
        for (cMove m : boardtest::LegalMoves(&pos)) {
            cUndo undo;
            cMoveMaker::MakeMove(&pos, m, &undo);
            // Each root move is made, counted one ply shallower and unmade before the next, so the
            // next move starts from the root again and the printed lines add up to the plain
            // count.
            const uint64_t n = boardtest::Perft(&pos, static_cast<int>(depth) - 1);
            cMoveMaker::UnmakeMove(&pos, m, &undo);
            std::printf("%s: %llu\n", boardtest::MoveText(m).c_str(), static_cast<unsigned long long>(n));
            total += n;
        }
        std::printf("\n");
    } else {
        total = boardtest::Perft(&pos, static_cast<int>(depth));
    }
    std::printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}
