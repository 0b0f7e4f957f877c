// Test-only tool: "tbindex FEN..." prints, for each position, where its value
// stands in the tablebases: "CLASS FILE INDEX" (kbnkr kbnkr.nbb 12345678),
// "CLASS FILE none" when the class's table holds no entry for it (an illegal
// placement), or "none" when no class has the material. It needs no table
// files. A FEN the reader refuses prints the reader's "Error FEN"; the exit
// code is then 1.
#include <cstdio>
#include <string>

#include "board/board.h"
#include "tablebase/tablebase.h"
#include "tests/board/board_test_util.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tbindex FEN [FEN...]\n");
        return 2;
    }
    // The material of every class, without looking for any file.
    BuildEnumerationTables();
    BuildMaterialTrie();
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) RegisterMaterial(tbClasses[id]);

    static cPosition pos;
    int rc = 0;
    for (int i = 1; i < argc; ++i) {
        if (!boardtest::SetUp(&pos, argv[i])) {
            rc = 1;
            continue;
        }
        cTbEntry entry;
        const bool found = cNalimov::LocatePosition(&pos, &entry);
        if (entry.id == 0) {
            std::printf("none\n");
            continue;
        }
        const char* name = tbClasses[entry.id].name;
        const char* suffix = entry.tableSlot == 0 ? ".nbw" : ".nbb";
        if (found)
            std::printf("%s %s%s %u\n", name, name, suffix, entry.index);
        else
            std::printf("%s %s%s none\n", name, name, suffix);
    }
    std::fflush(stdout);
    return rc;
}
