/*
 * Lists the index functions the tests run over and offers small helpers for building positions by
 * square name. Each class appears twice, once per side to move, with its function pointer, table
 * size, index range and symmetry flag; the small and larger classes sit in two separate vectors
 * that parameterised suites read through SmallClassFunctions and LargerClassFunctions.
 * FindFunction looks a function up by class name and slot across both vectors. Sq and Side turn
 * algebraic names into square numbers and piece-square records, and EnsureTables, called in the
 * suite set-up, builds the enumeration tables before any function runs.
 */
#include "fixture.h"

#include <stdexcept>

namespace tbtest {

namespace {

// Expands to two cIndexFn initialisers for one class: slot 0 with CalcIndex<Name>W, pos0 and
// range0, then slot 1 with CalcIndex<Name>B, pos1 and range1, both sharing the class text and the
// symmetry flag. The brace order must follow cIndexFn's member order (name, slot, fn, positions,
// range, symmetric), since aggregate initialisation assigns by position. The exhaustive test
// expects the highest index to be positions - 1, so pos0 and pos1 are table sizes; where the range
// is larger, as in krk W with 27030 against 27036, the last six indices of the range lie past the
// table.
#define FN_PAIR(Name, text, pos0, range0, pos1, range1, sym)   \
    {text, 0, CalcIndex##Name##W, pos0, range0, sym},           \
    {text, 1, CalcIndex##Name##B, pos1, range1, sym}

// The 35 two- to four-man classes, kpk to kqqk, as 70 entries in W, B order. The symmetry flag is
// set only for knkn, kbkb, krkr and kqkq, where both sides hold the same single man and the two
// table sizes match; for those, the image check in the exhaustive test compares the W function
// against the B function with the sides exchanged. kpkp has equal sizes too but stays false, so
// that check is skipped for it.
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

// Classes 36 to 178. Where a table holds fewer entries than the function's
// range, the entries cut off belong to no legal position.
const std::vector<cIndexFn> kLargerFunctions = {
    FN_PAIR(Kppkp, "kppkp", 84219361u, 84219362u, 89391280u, 89391280u, false),
    FN_PAIR(Kppkn, "kppkn", 108400260u, 108400260u, 115899744u, 115899744u, false),
    FN_PAIR(Kppkb, "kppkb", 108400260u, 108400260u, 120132000u, 120132000u, false),
    FN_PAIR(Kppkr, "kppkr", 108400260u, 108400260u, 119209296u, 119211552u, false),
    FN_PAIR(Kppkq, "kppkq", 108400260u, 108400260u, 113036880u, 113039136u, false),
    FN_PAIR(Knpkp, "knpkp", 219921779u, 219921779u, 231758952u, 231758952u, false),
    FN_PAIR(Knpkn, "knpkn", 278914860u, 278914860u, 295914240u, 295914240u, false),
    FN_PAIR(Knpkb, "knpkb", 278914860u, 278914860u, 306720000u, 306720000u, false),
    FN_PAIR(Knpkr, "knpkr", 278914860u, 278914860u, 304369920u, 304369920u, false),
    FN_PAIR(Knpkq, "knpkq", 278914860u, 278914860u, 288610560u, 288610560u, false),
    FN_PAIR(Knnkp, "knnkp", 137991648u, 137991648u, 149445120u, 149445120u, false),
    FN_PAIR(Knnkn, "knnkn", 44118240u, 44118240u, 48096060u, 48096060u, false),
    FN_PAIR(Knnkb, "knnkb", 44118240u, 44118240u, 49854690u, 49854690u, false),
    FN_PAIR(Knnkr, "knnkr", 44118240u, 44118240u, 49475880u, 49475880u, false),
    FN_PAIR(Knnkq, "knnkq", 44118240u, 44118240u, 46912050u, 46912050u, false),
    FN_PAIR(Kbpkp, "kbpkp", 227896016u, 227896016u, 231758952u, 231758952u, false),
    FN_PAIR(Kbpkn, "kbpkn", 289027680u, 289027680u, 295914240u, 295914240u, false),
    FN_PAIR(Kbpkb, "kbpkb", 289027680u, 289027680u, 306720000u, 306720000u, false),
    FN_PAIR(Kbpkr, "kbpkr", 289027680u, 289027680u, 304369920u, 304369920u, false),
    FN_PAIR(Kbpkq, "kbpkq", 289027680u, 289027680u, 288610560u, 288610560u, false),
    FN_PAIR(Kbnkp, "kbnkp", 290989584u, 290989632u, 298890240u, 298890240u, false),
    FN_PAIR(Kbnkn, "kbnkn", 93037200u, 93037260u, 96192120u, 96192120u, false),
    FN_PAIR(Kbnkb, "kbnkb", 93037200u, 93037260u, 99709380u, 99709380u, false),
    FN_PAIR(Kbnkr, "kbnkr", 93037200u, 93037260u, 98951760u, 98951760u, false),
    FN_PAIR(Kbnkq, "kbnkq", 93037200u, 93037260u, 93824100u, 93824100u, false),
    FN_PAIR(Kbbkp, "kbbkp", 148223520u, 148223520u, 149445120u, 149445120u, false),
    FN_PAIR(Kbbkn, "kbbkn", 47393100u, 47393100u, 48096060u, 48096060u, false),
    FN_PAIR(Kbbkb, "kbbkb", 47393100u, 47393100u, 49854690u, 49854690u, false),
    FN_PAIR(Kbbkr, "kbbkr", 47393100u, 47393100u, 49475880u, 49475880u, false),
    FN_PAIR(Kbbkq, "kbbkq", 47393100u, 47393100u, 46912050u, 46912050u, false),
    FN_PAIR(Krpkp, "krpkp", 226121876u, 226121904u, 231758952u, 231758952u, false),
    FN_PAIR(Krpkn, "krpkn", 286777440u, 286777440u, 295914240u, 295914240u, false),
    FN_PAIR(Krpkb, "krpkb", 286777440u, 286777440u, 306720000u, 306720000u, false),
    FN_PAIR(Krpkr, "krpkr", 286777440u, 286777440u, 304369920u, 304369920u, false),
    FN_PAIR(Krpkq, "krpkq", 286777440u, 286777440u, 288610560u, 288610560u, false),
    FN_PAIR(Krnkp, "krnkp", 288692928u, 288692928u, 298890240u, 298890240u, false),
    FN_PAIR(Krnkn, "krnkn", 92308740u, 92308740u, 96192120u, 96192120u, false),
    FN_PAIR(Krnkb, "krnkb", 92308740u, 92308740u, 99709380u, 99709380u, false),
    FN_PAIR(Krnkr, "krnkr", 92308740u, 92308740u, 98951760u, 98951760u, false),
    FN_PAIR(Krnkq, "krnkq", 92308740u, 92308740u, 93824100u, 93824100u, false),
    FN_PAIR(Krbkp, "krbkp", 299203200u, 299203200u, 298890240u, 298890240u, false),
    FN_PAIR(Krbkn, "krbkn", 95673600u, 95673600u, 96192120u, 96192120u, false),
    FN_PAIR(Krbkb, "krbkb", 95673600u, 95673600u, 99709380u, 99709380u, false),
    FN_PAIR(Krbkr, "krbkr", 95673600u, 95673600u, 98951760u, 98951760u, false),
    FN_PAIR(Krbkq, "krbkq", 95673600u, 95673600u, 93824100u, 93824100u, false),
    FN_PAIR(Krrkp, "krrkp", 145901232u, 145906848u, 149445120u, 149445120u, false),
    FN_PAIR(Krrkn, "krrkn", 46658340u, 46658340u, 48096060u, 48096060u, false),
    FN_PAIR(Krrkb, "krrkb", 46658340u, 46658340u, 49854690u, 49854690u, false),
    FN_PAIR(Krrkr, "krrkr", 46658340u, 46658340u, 49475880u, 49475880u, false),
    FN_PAIR(Krrkq, "krrkq", 46658340u, 46658340u, 46912050u, 46912050u, false),
    FN_PAIR(Kqpkp, "kqpkp", 214481388u, 214481416u, 231758952u, 231758952u, false),
    FN_PAIR(Kqpkn, "kqpkn", 272015040u, 272015040u, 295914240u, 295914240u, false),
    FN_PAIR(Kqpkb, "kqpkb", 272015040u, 272015040u, 306720000u, 306720000u, false),
    FN_PAIR(Kqpkr, "kqpkr", 272015040u, 272015040u, 304369920u, 304369920u, false),
    FN_PAIR(Kqpkq, "kqpkq", 272015040u, 272015040u, 288610560u, 288610560u, false),
    FN_PAIR(Kqnkp, "kqnkp", 273904512u, 273904512u, 298890240u, 298890240u, false),
    FN_PAIR(Kqnkn, "kqnkn", 87576960u, 87576960u, 96192120u, 96192120u, false),
    FN_PAIR(Kqnkb, "kqnkb", 87576960u, 87576960u, 99709380u, 99709380u, false),
    FN_PAIR(Kqnkr, "kqnkr", 87576960u, 87576960u, 98951760u, 98951760u, false),
    FN_PAIR(Kqnkq, "kqnkq", 87576960u, 87576960u, 93824100u, 93824100u, false),
    FN_PAIR(Kqbkp, "kqbkp", 283818240u, 283818240u, 298890240u, 298890240u, false),
    FN_PAIR(Kqbkn, "kqbkn", 90750420u, 90750420u, 96192120u, 96192120u, false),
    FN_PAIR(Kqbkb, "kqbkb", 90750420u, 90750420u, 99709380u, 99709380u, false),
    FN_PAIR(Kqbkr, "kqbkr", 90750420u, 90750420u, 98951760u, 98951760u, false),
    FN_PAIR(Kqbkq, "kqbkq", 90750420u, 90750420u, 93824100u, 93824100u, false),
    FN_PAIR(Kqrkp, "kqrkp", 281568240u, 281574144u, 298890240u, 298890240u, false),
    FN_PAIR(Kqrkn, "kqrkn", 90038460u, 90038520u, 96192120u, 96192120u, false),
    FN_PAIR(Kqrkb, "kqrkb", 90038460u, 90038520u, 99709380u, 99709380u, false),
    FN_PAIR(Kqrkr, "kqrkr", 90038460u, 90038520u, 98951760u, 98951760u, false),
    FN_PAIR(Kqrkq, "kqrkq", 90038460u, 90038520u, 93824100u, 93824100u, false),
    FN_PAIR(Kqqkp, "kqqkp", 131170128u, 131175648u, 149445120u, 149445120u, false),
    FN_PAIR(Kqqkn, "kqqkn", 41944320u, 41944320u, 48096060u, 48096060u, false),
    FN_PAIR(Kqqkb, "kqqkb", 41944320u, 41944320u, 49854690u, 49854690u, false),
    FN_PAIR(Kqqkr, "kqqkr", 41944320u, 41944320u, 49475880u, 49475880u, false),
    FN_PAIR(Kqqkq, "kqqkq", 41944320u, 41944320u, 46912050u, 46912050u, false),
    FN_PAIR(Kpppk, "kpppk", 26061704u, 26061704u, 28388716u, 28388716u, false),
    FN_PAIR(Knppk, "knppk", 102898651u, 102898651u, 114742320u, 114742320u, false),
    FN_PAIR(Knnpk, "knnpk", 130135501u, 130135501u, 153741960u, 153741960u, false),
    FN_PAIR(Knnnk, "knnnk", 13486227u, 13486227u, 17472840u, 17472840u, false),
    FN_PAIR(Kbppk, "kbppk", 106602156u, 106602156u, 114742320u, 114742320u, false),
    FN_PAIR(Kbnpk, "kbnpk", 274352939u, 274352986u, 307483920u, 307483920u, false),
    FN_PAIR(Kbnnk, "kbnnk", 43406294u, 43406296u, 52418520u, 52418520u, false),
    FN_PAIR(Kbbpk, "kbbpk", 139715040u, 139715040u, 153741960u, 153741960u, false),
    FN_PAIR(Kbbnk, "kbbnk", 44983618u, 44983620u, 52418520u, 52418520u, false),
    FN_PAIR(Kbbbk, "kbbbk", 15010230u, 15010230u, 17472840u, 17472840u, false),
    FN_PAIR(Krppk, "krppk", 105758666u, 105758668u, 114742320u, 114742320u, false),
    FN_PAIR(Krnpk, "krnpk", 272153675u, 272153675u, 307483920u, 307483920u, false),
    FN_PAIR(Krnnk, "krnnk", 43056198u, 43056199u, 52418520u, 52418520u, false),
    FN_PAIR(Krbpk, "krbpk", 281991360u, 281991360u, 307483920u, 307483920u, false),
    FN_PAIR(Krbnk, "krbnk", 90787358u, 90787360u, 104837040u, 104837040u, false),
    FN_PAIR(Krbbk, "krbbk", 46242089u, 46242090u, 52418520u, 52418520u, false),
    FN_PAIR(Krrpk, "krrpk", 137491197u, 137496696u, 153741960u, 153741960u, false),
    FN_PAIR(Krrnk, "krrnk", 44265261u, 44265261u, 52418520u, 52418520u, false),
    FN_PAIR(Krrbk, "krrbk", 45873720u, 45873720u, 52418520u, 52418520u, false),
    FN_PAIR(Krrrk, "krrrk", 14644690u, 14654106u, 17472840u, 17472840u, false),
    FN_PAIR(Kqppk, "kqppk", 100347220u, 100347222u, 114742320u, 114742320u, false),
    FN_PAIR(Kqnpk, "kqnpk", 258294639u, 258294639u, 307483920u, 307483920u, false),
    FN_PAIR(Kqnnk, "kqnnk", 40873646u, 40873647u, 52418520u, 52418520u, false),
    FN_PAIR(Kqbpk, "kqbpk", 267576632u, 267576632u, 307483920u, 307483920u, false),
    FN_PAIR(Kqbnk, "kqbnk", 86166717u, 86166719u, 104837040u, 104837040u, false),
    FN_PAIR(Kqbbk, "kqbbk", 43879679u, 43879680u, 52418520u, 52418520u, false),
    FN_PAIR(Kqrpk, "kqrpk", 265421907u, 265427688u, 307483920u, 307483920u, false),
    FN_PAIR(Kqrnk, "kqrnk", 85470603u, 85470663u, 104837040u, 104837040u, false),
    FN_PAIR(Kqrbk, "kqrbk", 88557959u, 88558020u, 104837040u, 104837040u, false),
    FN_PAIR(Kqrrk, "kqrrk", 43157690u, 43177698u, 52418520u, 52418520u, false),
    FN_PAIR(Kqqpk, "kqqpk", 123688859u, 123694264u, 153741960u, 153741960u, false),
    FN_PAIR(Kqqnk, "kqqnk", 39840787u, 39840787u, 52418520u, 52418520u, false),
    FN_PAIR(Kqqbk, "kqqbk", 41270973u, 41270973u, 52418520u, 52418520u, false),
    FN_PAIR(Kqqrk, "kqqrk", 40916820u, 40936806u, 52418520u, 52418520u, false),
    FN_PAIR(Kqqqk, "kqqqk", 12479974u, 12489057u, 17472840u, 17472840u, false),
    FN_PAIR(Knnknn, "knnknn", 1301488080u, 1301488080u, 1301488080u, 1301488080u, true),
    FN_PAIR(Kbnknn, "kbnknn", 2744597400u, 2744599170u, 2602976160u, 2602976160u, false),
    FN_PAIR(Kbbknn, "kbbknn", 1398096450u, 1398096450u, 1301488080u, 1301488080u, false),
    FN_PAIR(Kbbkbn, "kbbkbn", 2796192900u, 2796192900u, 2744597400u, 2744599170u, false),
    FN_PAIR(Kbbkbb, "kbbkbb", 1398096450u, 1398096450u, 1398096450u, 1398096450u, true),
    FN_PAIR(Krnknn, "krnknn", 2723107830u, 2723107830u, 2602976160u, 2602976160u, false),
    FN_PAIR(Krnkbb, "krnkbb", 2723107830u, 2723107830u, 2796192900u, 2796192900u, false),
    FN_PAIR(Krbknn, "krbknn", 2822371200u, 2822371200u, 2602976160u, 2602976160u, false),
    FN_PAIR(Krbkbb, "krbkbb", 2822371200u, 2822371200u, 2796192900u, 2796192900u, false),
    FN_PAIR(Krrknn, "krrknn", 1376421030u, 1376421030u, 1301488080u, 1301488080u, false),
    FN_PAIR(Krrkbn, "krrkbn", 2752842060u, 2752842060u, 2744597400u, 2744599170u, false),
    FN_PAIR(Krrkbb, "krrkbb", 1376421030u, 1376421030u, 1398096450u, 1398096450u, false),
    FN_PAIR(Krrkrn, "krrkrn", 2752842060u, 2752842060u, 2723107830u, 2723107830u, false),
    FN_PAIR(Krrkrr, "krrkrr", 1376421030u, 1376421030u, 1376421030u, 1376421030u, true),
    FN_PAIR(Kqnknn, "kqnknn", 2583520320u, 2583520320u, 2602976160u, 2602976160u, false),
    FN_PAIR(Kqnkbb, "kqnkbb", 2583520320u, 2583520320u, 2796192900u, 2796192900u, false),
    FN_PAIR(Kqnkrr, "kqnkrr", 2583520320u, 2583520320u, 2752842060u, 2752842060u, false),
    FN_PAIR(Kqbknn, "kqbknn", 2677137390u, 2677137390u, 2602976160u, 2602976160u, false),
    FN_PAIR(Kqbkbb, "kqbkbb", 2677137390u, 2677137390u, 2796192900u, 2796192900u, false),
    FN_PAIR(Kqbkrr, "kqbkrr", 2677137390u, 2677137390u, 2752842060u, 2752842060u, false),
    FN_PAIR(Kqrknn, "kqrknn", 2656134570u, 2656136340u, 2602976160u, 2602976160u, false),
    FN_PAIR(Kqrkbb, "kqrkbb", 2656134570u, 2656136340u, 2796192900u, 2796192900u, false),
    FN_PAIR(Kqrkrr, "kqrkrr", 2656134570u, 2656136340u, 2752842060u, 2752842060u, false),
    FN_PAIR(Kqqknn, "kqqknn", 1237357440u, 1237357440u, 1301488080u, 1301488080u, false),
    FN_PAIR(Kqqkbn, "kqqkbn", 2474714880u, 2474714880u, 2744597400u, 2744599170u, false),
    FN_PAIR(Kqqkbb, "kqqkbb", 1237357440u, 1237357440u, 1398096450u, 1398096450u, false),
    FN_PAIR(Kqqkrn, "kqqkrn", 2474714880u, 2474714880u, 2723107830u, 2723107830u, false),
    FN_PAIR(Kqqkrb, "kqqkrb", 2474714880u, 2474714880u, 2822371200u, 2822371200u, false),
    FN_PAIR(Kqqkrr, "kqqkrr", 1237357440u, 1237357440u, 1376421030u, 1376421030u, false),
    FN_PAIR(Kqqkqn, "kqqkqn", 2474714880u, 2474714880u, 2583520320u, 2583520320u, false),
    FN_PAIR(Kqqkqb, "kqqkqb", 2474714880u, 2474714880u, 2677137390u, 2677137390u, false),
    FN_PAIR(Kqqkqr, "kqqkqr", 2474714880u, 2474714880u, 2656134570u, 2656136340u, false),
    FN_PAIR(Kqqkqq, "kqqkqq", 1237357440u, 1237357440u, 1237357440u, 1237357440u, true),
};

#undef FN_PAIR

}  // namespace

// Returns a reference to the static vector, so the entries stay valid for the life of the program;
// the SmallClasses suite takes its parameters from here.
const std::vector<cIndexFn>& SmallClassFunctions() { return kFunctions; }
// The LargerClasses suites read this list, and SmallEnoughToWalk keeps from it only the entries
// with at most 30000000 positions for the whole walk. Several of its sizes, such as 2822371200,
// exceed the signed 32-bit range; the u suffixes keep those literals unsigned so they fit the
// uint32_t fields.
const std::vector<cIndexFn>& LargerClassFunctions() { return kLargerFunctions; }

// Linear search by both class name and slot, returning a reference into one of the static vectors.
// The image check uses it to fetch slot 1 of a symmetric class while testing slot 0. A name that
// matches in neither list, or a slot other than 0 or 1, ends in std::invalid_argument, whose
// message carries the name but not the slot.
const cIndexFn& FindFunction(const std::string& name, uint32_t slot) {
    // The small list is searched first, then the larger one; the first entry matching both name
    // and slot is returned.
    for (const auto* list : {&kFunctions, &kLargerFunctions})
        for (const cIndexFn& f : *list)
            if (name == f.name && slot == f.slot) return f;
    // Reached only after both lists are exhausted without a match, so callers never get a null or
    // dangling reference back.
    throw std::invalid_argument("no index function for " + name);
}

// Square number from a two-character name, file letter then rank digit, with a1 = 0 and h8 = 63:
// for "e4", file 'e' - 'a' = 4 and rank '4' - '1' = 3, giving 3 * 8 + 4 = 28. The text must start
// with a lower-case file a-h and a rank digit 1-8; anything else yields a number outside 0-63,
// since nothing here checks the input.
uint32_t Sq(const char* text) { return uint32_t(text[1] - '1') * 8 + uint32_t(text[0] - 'a'); }

// Builds one side's piece-square record from a king square and a list of (slot, square name)
// pairs, in the same layout that cBoard::Fill produces in the exhaustive test.
cTbPieceSquares Side(const char* king, std::initializer_list<std::pair<uint32_t, const char*>> men) {
    cTbPieceSquares s;
    // Every slot first gets the same fill value that Fill uses, so a slot not named in the list
    // keeps that value rather than an uninitialised one, and a function that reads a slot the
    // class lacks sees the same value in both helpers.
    for (uint32_t& v : s.square) v = 0xDEADBEEF;
    // The king always goes into TB_SLOT_KING; any pair that names the same slot later overwrites
    // it.
    s.square[TB_SLOT_KING] = Sq(king);
    // Pairs are applied in list order, so a repeated slot keeps the last square given. Each slot
    // number must lie within the square array, and the caller chooses the slot, for example
    // TB_SLOT_KNIGHT + 1 for a second knight, following the way MenOf numbers identical men.
    for (const auto& [slot, square] : men) s.square[slot] = Sq(square);
    return s;
}

// Forwards to BuildEnumerationTables; IndexFunction::SetUpTestSuite calls it so that the tables
// exist before any index function, or the EnPassantStart totals, are used.
void EnsureTables() { BuildEnumerationTables(); }

}  // namespace tbtest
