// Writes the solver's fixture tables (see tb_fixture.h) into a directory.
#include <cstdio>

#include "tests/tablebase/tb_fixture.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tb_fixture_writer DIR\n");
        return 2;
    }
    return tbfixture::WriteFixtureTables(argv[1]) ? 0 : 1;
}
