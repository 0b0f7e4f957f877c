#include "fixture.h"

#include <stdexcept>

namespace tbtest {

namespace {

#define FN_PAIR(Name, text, pos0, range0, pos1, range1, sym)   \
    {text, 0, CalcIndex##Name##W, pos0, range0, sym},           \
    {text, 1, CalcIndex##Name##B, pos1, range1, sym}

const std::vector<cIndexFn> kFunctions = {
    FN_PAIR(Kpk, "kpk", 81664, 81664, 84012, 84012, false),
    FN_PAIR(Knk, "knk", 26282, 26282, 28644, 28644, false),
    FN_PAIR(Kbk, "kbk", 27243, 27243, 28644, 28644, false),
    FN_PAIR(Krk, "krk", 27030, 27036, 28644, 28644, false),
    FN_PAIR(Kqk, "kqk", 25629, 25635, 28644, 28644, false),
    FN_PAIR(Kpkp, "kpkp", 3863492, 3863492, 3863492, 3863492, false),
    FN_PAIR(Knkp, "knkp", 4931904, 4931904, 4981504, 4981504, false),
    FN_PAIR(Knkn, "knkn", 1603202, 1603202, 1603202, 1603202, true),
    FN_PAIR(Kbkp, "kbkp", 5112000, 5112000, 4981504, 4981504, false),
    FN_PAIR(Kbkn, "kbkn", 1661823, 1661823, 1603202, 1603202, false),
    FN_PAIR(Kbkb, "kbkb", 1661823, 1661823, 1661823, 1661823, true),
    FN_PAIR(Krkp, "krkp", 5072736, 5072832, 4981504, 4981504, false),
    FN_PAIR(Krkn, "krkn", 1649196, 1649196, 1603202, 1603202, false),
    FN_PAIR(Krkb, "krkb", 1649196, 1649196, 1661823, 1661823, false),
    FN_PAIR(Krkr, "krkr", 1649196, 1649196, 1649196, 1649196, true),
    FN_PAIR(Kqkp, "kqkp", 4810080, 4810176, 4981504, 4981504, false),
    FN_PAIR(Kqkn, "kqkn", 1563735, 1563735, 1603202, 1603202, false),
    FN_PAIR(Kqkb, "kqkb", 1563735, 1563735, 1661823, 1661823, false),
    FN_PAIR(Kqkr, "kqkr", 1563735, 1563735, 1649196, 1649196, false),
    FN_PAIR(Kqkq, "kqkq", 1563735, 1563735, 1563735, 1563735, true),
    FN_PAIR(Kppk, "kppk", 1806671, 1806671, 1912372, 1912372, false),
    FN_PAIR(Knpk, "knpk", 4648581, 4648581, 5124732, 5124732, false),
    FN_PAIR(Knnk, "knnk", 735304, 735304, 873642, 873642, false),
    FN_PAIR(Kbpk, "kbpk", 4817128, 4817128, 5124732, 5124732, false),
    FN_PAIR(Kbnk, "kbnk", 1550620, 1550621, 1747284, 1747284, false),
    FN_PAIR(Kbbk, "kbbk", 789885, 789885, 873642, 873642, false),
    FN_PAIR(Krpk, "krpk", 4779530, 4779624, 5124732, 5124732, false),
    FN_PAIR(Krnk, "krnk", 1538479, 1538479, 1747284, 1747284, false),
    FN_PAIR(Krbk, "krbk", 1594560, 1594560, 1747284, 1747284, false),
    FN_PAIR(Krrk, "krrk", 777300, 777639, 873642, 873642, false),
    FN_PAIR(Kqpk, "kqpk", 4533490, 4533584, 5124732, 5124732, false),
    FN_PAIR(Kqnk, "kqnk", 1459616, 1459616, 1747284, 1747284, false),
    FN_PAIR(Kqbk, "kqbk", 1512507, 1512507, 1747284, 1747284, false),
    FN_PAIR(Kqrk, "kqrk", 1500276, 1500642, 1747284, 1747284, false),
    FN_PAIR(Kqqk, "kqqk", 698739, 699072, 873642, 873642, false),
};

#undef FN_PAIR

}  // namespace

const std::vector<cIndexFn>& SmallClassFunctions() { return kFunctions; }

const cIndexFn& FindFunction(const std::string& name, uint32_t slot) {
    for (const cIndexFn& f : kFunctions)
        if (name == f.name && slot == f.slot) return f;
    throw std::invalid_argument("no index function for " + name);
}

uint32_t Sq(const char* text) { return uint32_t(text[1] - '1') * 8 + uint32_t(text[0] - 'a'); }

cTbPieceSquares Side(const char* king, std::initializer_list<std::pair<uint32_t, const char*>> men) {
    cTbPieceSquares s;
    for (uint32_t& v : s.square) v = 0xDEADBEEF;
    s.square[TB_SLOT_KING] = Sq(king);
    for (const auto& [slot, square] : men) s.square[slot] = Sq(square);
    return s;
}

void EnsureTables() { BuildEnumerationTables(); }

}  // namespace tbtest
