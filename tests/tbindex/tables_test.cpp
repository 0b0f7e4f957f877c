// The geometry and enumeration tables: their rules, worked values and totals.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixture.h"

namespace {

using tbtest::Sq;

// Builds the enumeration tables once, in SetUpTestSuite, before the suite's first test runs, so
// each TEST_F below reads filled tables; the GeometryTables and TbAlloc tests use no fixture.
class EnumerationTables : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tbtest::EnsureTables(); }
};

TEST(GeometryTables, KingPairsAreNumberedInOrderAndCountExactly) {
    // Both king-pair tables are checked by the same walk, and pairs is the number of valid entries
    // each one must hold.
    struct cCase { const TbKingPairTable* table; uint32_t pairs; } cases[] = {
        {&TB_KING_PAIR_PAWN, TB_PAWN_KING_PAIRS}, {&TB_KING_PAIR_PAWNLESS, TB_PAWNLESS_KING_PAIRS}};
    for (const cCase& c : cases) {
        int expected = 0;
        // Walking k1 outer and k2 inner visits entries in square order; each entry other than
        // TB_NO_KING_PAIR must equal the running count, so the numbering starts at 0 and has no
        // gaps or repeats.
        for (int k1 = 0; k1 < 64; ++k1)
            for (int k2 = 0; k2 < 64; ++k2) {
                const int16_t v = (*c.table)[k1][k2];
                if (v == TB_NO_KING_PAIR) continue;
                EXPECT_EQ(v, expected) << k1 << " " << k2;  // rises in walk order
                ++expected;
            }
        // After the walk, expected is the number of valid entries, which must equal the table's
        // pair-count constant.
        EXPECT_EQ(uint32_t(expected), c.pairs);
    }
    // a1 with a1 or b1 is excluded (same or adjacent square), so a1-c1 is the first valid pair and
    // gets 0, and a1-d1 follows with 1.
    EXPECT_EQ(TB_KING_PAIR_PAWNLESS[Sq("a1")][Sq("c1")], 0);
    EXPECT_EQ(TB_KING_PAIR_PAWNLESS[Sq("a1")][Sq("d1")], 1);
    EXPECT_EQ(TB_KING_PAIR_PAWNLESS[Sq("d4")][Sq("h8")], 461);
    // b2 lies on the a1-h8 diagonal; a second king with rank above file, such as d5, is dropped,
    // while e5 sits on the diagonal itself and is kept.
    EXPECT_EQ(TB_KING_PAIR_PAWNLESS[Sq("b2")][Sq("d5")], TB_NO_KING_PAIR);  // above the diagonal
    EXPECT_NE(TB_KING_PAIR_PAWNLESS[Sq("b2")][Sq("e5")], TB_NO_KING_PAIR);  // on it
    EXPECT_EQ(TB_KING_PAIR_PAWN[Sq("b8")][Sq("g1")], 1638);
    EXPECT_EQ(TB_KING_PAIR_PAWN[Sq("a8")][Sq("h1")], 1579);
    // A first king on e1 gets no entry, even with the second king far away on a8.
    EXPECT_EQ(TB_KING_PAIR_PAWN[Sq("e1")][Sq("a8")], TB_NO_KING_PAIR);  // mover king on file e
    EXPECT_EQ(TB_KING_PAIR_PAWN[Sq("b2")][Sq("c3")], TB_NO_KING_PAIR);  // adjacent
}

TEST(GeometryTables, OrientationMasksBringTheKingHome) {
    for (uint32_t s = 0; s < 64; ++s) {
        // XOR with the mask mirrors the square, and for every square the mirrored file (s & 7)
        // must fall on files a to d.
        EXPECT_LT((s ^ uint32_t(TB_FILE_MIRROR[s])) & 7, 4u);
        // The quadrant mask must bring both the file and the rank (q >> 3) below 4, which puts the
        // square in a1-d4.
        const uint32_t q = s ^ uint32_t(TB_QUADRANT_MIRROR[s]);
        EXPECT_TRUE((q & 7) < 4 && (q >> 3) < 4) << s;
        // Transposing twice must return the original square.
        EXPECT_EQ(uint32_t(TB_TRANSPOSE[TB_TRANSPOSE[s]]), s);
        // Inside a1-d4 the triangle or its transpose holds the square.
        if ((s & 7) < 4 && (s >> 3) < 4) {
            EXPECT_TRUE(TB_TRIANGLE[s] || TB_TRIANGLE[TB_TRANSPOSE[s]]) << s;
        }
    }
    // Summing the 0/1 flags counts the triangle's squares; 10 is the least that covers a1-d4 with
    // transposes: its 4 diagonal squares plus one square from each of its 6 off-diagonal pairs.
    int triangle = 0;
    for (uint8_t v : TB_TRIANGLE) triangle += v;
    EXPECT_EQ(triangle, 10);
    // b1 is square 1 and a2 is square 8: transposing swaps file and rank.
    EXPECT_EQ(TB_TRANSPOSE[Sq("b1")], int32_t(Sq("a2")));
    // c3 has equal file and rank, so it lies on the diagonal and gets 0.
    EXPECT_EQ(TB_OFF_DIAGONAL[Sq("c3")], 0);
    // h1 has file 7 and rank 0, so file >= rank gives 1; a2 has file 0 and rank 1, so it gives 0.
    EXPECT_EQ(TB_FILE_GE_RANK[Sq("h1")], 1);
    EXPECT_EQ(TB_FILE_GE_RANK[Sq("a2")], 0);
}

TEST_F(EnumerationTables, SquareCountsAndOrdinals) {
    // A pawn square attacking the king is lost only when it is a pawn square.
    EXPECT_EQ(tbSquareCount[TB_KIND_PAWN][Sq("a1")], 48);
    // a1 is not a pawn square, so all 48 pawn squares (ranks 2 to 7) stay; a2 is one of them and
    // is lost, leaving 47.
    EXPECT_EQ(tbSquareCount[TB_KIND_PAWN][Sq("a2")], 47);
    // For e4, the squares lost are e4 itself plus d3 and f3, as the ordinal checks below confirm:
    // 48 - 3 = 45.
    EXPECT_EQ(tbSquareCount[TB_KIND_PAWN][Sq("e4")], 45);
    // The other-pawn kind loses only the king's own square here, giving 47; e1 is off the pawn
    // ranks, so nothing is lost.
    EXPECT_EQ(tbSquareCount[TB_KIND_OTHER_PAWN][Sq("e4")], 47);
    EXPECT_EQ(tbSquareCount[TB_KIND_OTHER_PAWN][Sq("e1")], 48);
    EXPECT_EQ(tbSquareCount[TB_KIND_KNIGHT][Sq("a1")], 61);
    EXPECT_EQ(tbSquareCount[TB_KIND_KNIGHT][Sq("d4")], 55);
    EXPECT_EQ(tbSquareCount[TB_KIND_BISHOP][Sq("d4")], 59);
    EXPECT_EQ(tbSquareCount[TB_KIND_ROOK][Sq("a1")], 61);
    EXPECT_EQ(tbSquareCount[TB_KIND_QUEEN][Sq("d4")], 55);
    // Worked ordinals.
    EXPECT_EQ((*tbSquareOrdinal[TB_KIND_PAWN])[Sq("h8")][Sq("d2")], 3);
    // d4 is square 27, and every square a king on e7 removes lies above d4, so the ordinal equals
    // the square index.
    EXPECT_EQ((*tbSquareOrdinal[TB_KIND_KNIGHT])[Sq("e7")][Sq("d4")], 27);
    EXPECT_EQ((*tbSquareOrdinal[TB_KIND_PAWN])[Sq("e4")][Sq("d3")], TB_NO_ORDINAL);
    EXPECT_EQ((*tbSquareOrdinal[TB_KIND_PAWN])[Sq("e4")][Sq("f3")], TB_NO_ORDINAL);
    // a4 minus 9 would land on h2 if files wrapped; h2 keeps ordinal 7 (a2..h2 = 0..7), which
    // shows no such wrap happens.
    EXPECT_EQ((*tbSquareOrdinal[TB_KIND_PAWN])[Sq("a4")][Sq("h2")], 7);  // no wrap across the edge
    EXPECT_EQ((*tbSquareOrdinal[TB_KIND_OTHER_PAWN])[Sq("e4")][Sq("e4")], TB_NO_ORDINAL);
    // Every row numbers its allowed squares 0 .. count-1 in square order.
    for (uint32_t kind = 0; kind < TB_KINDS; ++kind)
        for (int k = 0; k < 64; ++k) {
            // next counts the allowed squares seen so far in the row; each one must carry exactly
            // that ordinal, and the final count must equal the row's square count.
            uint32_t next = 0;
            for (int s = 0; s < 64; ++s) {
                const uint8_t o = (*tbSquareOrdinal[kind])[k][s];
                if (o != TB_NO_ORDINAL) {
                    EXPECT_EQ(o, next++);
                }
            }
            EXPECT_EQ(next, tbSquareCount[kind][k]);
        }
}

// One named expected size; total points into the total arrays, so a single loop checks entries of
// any dimension.
struct cTotal {
    const char* what;
    const uint32_t* total;
    uint32_t value;
};

TEST_F(EnumerationTables, TotalsAreTheTableSizes) {
    // As the labels show, kind indexes run 0 other pawn, 1 pawn, 2 knight, 3 bishop, 4 rook, 5
    // queen; two- and three-kind totals are indexed with the higher kind first, and pawnless
    // totals appear only for kinds 2 to 5.
    const cTotal totals[] = {
        {"1 other pawn", &tbPairTotal1[0], 84012},
        {"1 pawn", &tbPairTotal1[1], 81664},
        {"1 knight", &tbPairTotal1[2], 102748},
        {"1 bishop", &tbPairTotal1[3], 106500},
        {"1 rook", &tbPairTotal1[4], 105684},
        {"1 queen", &tbPairTotal1[5], 100212},
        {"1 knight pawnless", &tbPairTotal1Pawnless[2], 26282},
        {"1 bishop pawnless", &tbPairTotal1Pawnless[3], 27243},
        {"1 rook pawnless", &tbPairTotal1Pawnless[4], 27036},
        {"1 queen pawnless", &tbPairTotal1Pawnless[5], 25635},
        {"2 other pawns", &tbPairTotal2[0][0], 1912372},
        {"2 pawns", &tbPairTotal2[1][1], 1806671},
        {"knight pawn", &tbPairTotal2[2][1], 4648581},
        {"2 knights", &tbPairTotal2[2][2], 2874826},
        {"bishop pawn", &tbPairTotal2[3][1], 4817128},
        {"bishop knight", &tbPairTotal2[3][2], 6062284},
        {"2 bishops", &tbPairTotal2[3][3], 3087990},
        {"rook pawn", &tbPairTotal2[4][1], 4779624},
        {"rook knight", &tbPairTotal2[4][2], 6014436},
        {"rook bishop", &tbPairTotal2[4][3], 6233400},
        {"2 rooks", &tbPairTotal2[4][4], 3039726},
        {"queen pawn", &tbPairTotal2[5][1], 4533584},
        {"queen knight", &tbPairTotal2[5][2], 5706344},
        {"queen bishop", &tbPairTotal2[5][3], 5912880},
        {"queen rook", &tbPairTotal2[5][4], 5866128},
        {"2 queens", &tbPairTotal2[5][5], 2732826},
        {"2 knights pawnless", &tbPairTotal2Pawnless[2][2], 735304},
        {"bishop knight pawnless", &tbPairTotal2Pawnless[3][2], 1550621},
        {"2 bishops pawnless", &tbPairTotal2Pawnless[3][3], 789885},
        {"rook knight pawnless", &tbPairTotal2Pawnless[4][2], 1538479},
        {"rook bishop pawnless", &tbPairTotal2Pawnless[4][3], 1594560},
        {"2 rooks pawnless", &tbPairTotal2Pawnless[4][4], 777639},
        {"queen knight pawnless", &tbPairTotal2Pawnless[5][2], 1459616},
        {"queen bishop pawnless", &tbPairTotal2Pawnless[5][3], 1512507},
        {"queen rook pawnless", &tbPairTotal2Pawnless[5][4], 1500642},
        {"2 queens pawnless", &tbPairTotal2Pawnless[5][5], 699072},
        {"3 other pawns", &tbPairTotal3[0][0][0], 28388716},
        {"3 pawns", &tbPairTotal3[1][1][1], 26061704},
        {"knight 2 pawns", &tbPairTotal3[2][1][1], 102898651},
        {"2 knights pawn", &tbPairTotal3[2][2][1], 130135501},
        {"bishop knight pawn", &tbPairTotal3[3][2][1], 274352986},
        {"rook 2 pawns", &tbPairTotal3[4][1][1], 105758668},
        {"2 rooks pawn", &tbPairTotal3[4][4][1], 137496696},
        {"2 queens pawn", &tbPairTotal3[5][5][1], 123694264},
        {"3 knights", &tbPairTotal3Pawnless[2][2][2], 13486227},
        {"bishop 2 knights", &tbPairTotal3Pawnless[3][2][2], 43406296},
        {"rook bishop knight", &tbPairTotal3Pawnless[4][3][2], 90787360},
        {"3 rooks", &tbPairTotal3Pawnless[4][4][4], 14654106},
        {"queen rook bishop", &tbPairTotal3Pawnless[5][4][3], 88558020},
        {"3 queens", &tbPairTotal3Pawnless[5][5][5], 12489057},
    };
    // what names the failing entry in the test output.
    for (const cTotal& t : totals) EXPECT_EQ(*t.total, t.value) << t.what;
}

// One expected value of an offset table: the entry stored for the king pair numbered pair.
struct cOffset {
    const uint32_t* table;
    uint32_t pair;
    uint32_t value;
};

TEST_F(EnumerationTables, WorkedOffsets) {
    // Offset tables are indexed by king pair; pair 0 of a table starts at offset 0, as the last
    // two entries check.
    const cOffset offsets[] = {
        {tbPairOffset1[1], 229, 10484},      {tbPairOffset1[0], 439, 20526},
        {tbPairOffset1[0], 1539, 71438},     {tbPairOffset1[2], 557, 31599},
        {tbPairOffset1[1], 434, 19685},      {tbPairOffset1[1], 1534, 69221},
        {tbPairOffset1[4], 1286, 75258},     {tbPairOffset1[1], 116, 5312},
        {tbPairOffset1[4], 116, 6780},       {tbPairOffset1[1], 345, 15689},
        {tbPairOffset1Pawnless[2], 414, 23518}, {tbPairOffset1Pawnless[2], 265, 15024},
        {tbPairOffset1Pawnless[5], 405, 22463}, {tbPairOffset1Pawnless[4], 10, 587},
        {tbPairOffset2[1][1], 456, 458144},  {tbPairOffset2[0][0], 48, 52170},
        {tbPairOffset2[2][1], 558, 1433156}, {tbPairOffset2[3][1], 1286, 3423442},
        {tbPairOffset2[1][1], 229, 234856},  {tbPairOffset2[4][1], 392, 1040573},
        {tbPairOffset2Pawnless[2][2], 414, 657048}, {tbPairOffset2Pawnless[3][2], 405, 1357841},
        {tbPairOffset2Pawnless[3][3], 211, 360210}, {tbPairOffset2Pawnless[4][3], 368, 1269112},
        {tbPairOffset2Pawnless[4][2], 283, 937792}, {tbPairOffset2Pawnless[2][2], 6, 10093},
        {tbPairOffset2Pawnless[3][2], 6, 21120}, {tbPairOffset2Pawnless[3][2], 1, 3480},
        {tbPairOffset1[0], 0, 0},            {tbPairOffset3Pawnless[2][2][2], 0, 0},
    };
    for (const cOffset& o : offsets) EXPECT_EQ(o.table[o.pair], o.value) << o.pair;
}

TEST_F(EnumerationTables, TablesThatDoNotExistStayNull) {
    // Pawn kinds get no pawnless tables, and three-kind pawnless tables that include a pawn kind
    // stay null too.
    EXPECT_EQ(tbPairOffset1Pawnless[TB_KIND_PAWN], nullptr);
    EXPECT_EQ(tbPairOffset2[1][0], nullptr);              // pawn kinds never mix
    EXPECT_EQ(tbPairOffset2Pawnless[3][1], nullptr);
    EXPECT_EQ(tbPairOffset3[2][2][2], nullptr);           // three pieces without a pawn
    EXPECT_EQ(tbPairOffset3Pawnless[3][2][1], nullptr);
    // The queen-queen-pawn table does exist, so the null checks above are not merely reading
    // tables that were never built.
    EXPECT_NE(tbPairOffset3[5][5][1], nullptr);
}

// A second BuildEnumerationTables call must neither reallocate nor rewrite: pointers taken before
// it must still be the live ones, with the same contents.
TEST_F(EnumerationTables, SecondBuildChangesNothing) {
    void* ordinal = tbSquareOrdinal[TB_KIND_QUEEN];
    uint32_t* offsets = tbPairOffset2[5][4];
    // The queen-rook table holds one offset per pawn king pair.
    std::vector<uint32_t> before(offsets, offsets + TB_PAWN_KING_PAIRS);
    uint8_t counts[TB_KINDS][64];
    std::memcpy(counts, tbSquareCount, sizeof counts);
    BuildEnumerationTables();
    EXPECT_EQ(ordinal, static_cast<void*>(tbSquareOrdinal[TB_KIND_QUEEN]));
    EXPECT_EQ(offsets, tbPairOffset2[5][4]);
    EXPECT_EQ(std::vector<uint32_t>(offsets, offsets + TB_PAWN_KING_PAIRS), before);
    EXPECT_EQ(std::memcmp(counts, tbSquareCount, sizeof counts), 0);
}

TEST(TbAllocTest, GivesZeroedMemory) {
    auto* p = static_cast<unsigned char*>(TbAlloc(64));
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
    // Even a zero-byte request returns a pointer, and std::free must accept it.
    void* empty = TbAlloc(0);
    EXPECT_NE(empty, nullptr);
    std::free(p);
    std::free(empty);
}

#ifndef TOVREK_SANITIZED
// With the address space capped a gigabyte cannot be had; the message goes to
// standard output, here sent where the death test reads it.
void AllocateBeyondTheCap() {
    // Caps the address space at 256 MiB so that the 1 GiB request below cannot be met.
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 256u << 20;
    setrlimit(RLIMIT_AS, &limit);
    dup2(2, 1);
    // 1u << 30 is 1073741824, the byte count that the expected message names.
    TbAlloc(1u << 30);
}

TEST(TbAllocDeathTest, FailureEndsTheProcessWithItsMessage) {
    // EXPECT_EXIT runs the function in a child process, so the limit and the redirected output
    // never reach the other tests; the failure must end that process with exit code 1.
    EXPECT_EXIT(AllocateBeyondTheCap(), ::testing::ExitedWithCode(1),
                "No se han podido cargar 1073741824 bytes en memoria");
}
#endif

}  // namespace
