// Engine parameters: filled from the options at the start of every search
// (by the UCI front end), read by the evaluation and the search. All 0 before
// the first search. Weights are in 1/128, margins in score units, depths in
// depth units.
#pragma once

#include <cstdint>

struct cEngineParams {
    int32_t kingSafetyWeight[2];   // by colour: COWARDICE for the side to move, AGGRESSIVENESS for the other
    int32_t passedPawnsMg;
    int32_t passedPawnsEg;
    int32_t pawnStructureMg;
    int32_t pawnStructureEg;
    int32_t mobilityMg;
    int32_t mobilityEg;
    int32_t spaceWeight;           // always 0: no option sets it
    int32_t developmentWeight;
    int32_t evalCacheOn;
    int32_t evalCacheMb;
    int32_t threatDepth;
    int32_t nullMoveOn;
    int32_t staticPruningDepth;
    int32_t lmrMode;               // PRUNE_EVERYWHERE, PRUNE_NON_PV or PRUNE_OFF
    int32_t reduceOn;              // REDUCE_BY_KNOWLEDGE | REDUCE_BY_HISTORY
    int32_t futilityMode;          // PRUNE_EVERYWHERE, PRUNE_NON_PV or PRUNE_OFF
    int32_t futilityMargin0;
    int32_t futilityMargin1;
    int32_t futilityMargin2;
    int32_t checkExtension;
    int32_t oneReplyExtension;
    int32_t twoRepliesExtension;
    int32_t mateThreatExtension;
    int32_t pawnOn7thExtension;
    int32_t nullReductionMg;       // plies
    int32_t nullReductionEg;       // plies
    int32_t qsCheckPlies;
    int32_t qsHash;
    int32_t ponder;
    int32_t chess960;              // these four are never set by an option
    int32_t trace;
    int32_t multiPv;
    int32_t averageKingSafety;
};

extern cEngineParams engineParams;

// Values of lmrMode and futilityMode.
constexpr int32_t PRUNE_EVERYWHERE = 0;
constexpr int32_t PRUNE_NON_PV = 1;
constexpr int32_t PRUNE_OFF = 2;
// Bits of reduceOn.
constexpr int32_t REDUCE_BY_KNOWLEDGE = 1;
constexpr int32_t REDUCE_BY_HISTORY = 2;
