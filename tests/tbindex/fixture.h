// Shared test data for the index functions: the class table's sizes, square
// names, and a position builder.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tablebase/index/tbindex.h"

namespace tbtest {

struct cIndexFn {
    const char* name;       // class name, e.g. "kbnk"
    uint32_t slot;          // 0 = W, 1 = B
    TbIndexFn fn;
    uint32_t positions;     // entries of the slot's table
    uint32_t range;         // indexes the function can produce
    bool symmetric;         // class is its own colour mirror
};

inline void PrintTo(const cIndexFn& f, std::ostream* os) { *os << f.name << (f.slot ? " B" : " W"); }

// The seventy functions of classes 1 to 35, in class order, W before B.
const std::vector<cIndexFn>& SmallClassFunctions();
// The 286 functions of classes 36 to 178, in the same order.
const std::vector<cIndexFn>& LargerClassFunctions();
const cIndexFn& FindFunction(const std::string& name, uint32_t slot);

// "e4" -> 28.
uint32_t Sq(const char* text);

// One side's squares; unused slots hold a value no function may read.
cTbPieceSquares Side(const char* king, std::initializer_list<std::pair<uint32_t, const char*>> men);

// Makes sure the enumeration tables exist.
void EnsureTables();

}  // namespace tbtest
