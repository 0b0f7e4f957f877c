// Helpers shared by the tablebase tests: the fixture tables and files made
// from them. Temporary directories and child processes come from the test kit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/tablebase.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/tablebase/tb_fixture.h"

namespace tbtest {

// The directory of the fixture tables; written on first use if it is missing.
const std::string& FixtureDir();

// The bytes of a fixture table file ("kqk", 0 for "kqk.nbw"), read once.
const std::vector<uint8_t>& FixtureBytes(const std::string& name, uint32_t slot);

// Copies a fixture table ("kqk.nbw") into a temporary directory.
void AddFixture(const cTempDir& dir, const std::string& fileName);

void CopyFile(const std::string& from, const std::string& to);
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A file of `size` bytes that holds only zeros (sparse where the system allows).
void WriteSparseFile(const std::string& path, uint64_t size);
// A Unix socket at path: a name that exists and that nobody, root included,
// can open. Aborts when none can be made.
void MakeSocketFile(const std::string& path);
// Writes bytes at a 64-bit offset of an existing file.
void PokeFile(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// A compressed table file whose blocks are all stored: data cut into blocks
// of 2^blockBits bytes under a valid header.
std::vector<uint8_t> StoredEmdFile(const std::vector<uint8_t>& data, uint32_t blockBits = 13);
// A compressed table file whose header is good and whose every block fails to
// decode (a match that reaches back before the block): what damaged blocks
// look like to the engine.
std::vector<uint8_t> UnreadableEmdFile(const std::vector<uint8_t>& data);

// How the checks of table files see time (tbCheckSeam) for the life of the
// object; as before afterwards. A test writes its table files moments before
// its passes, where a user's tables are older than the two seconds within
// which a check of a file is not final: the in-process tests see their files
// as a user's (the checks' clock an hour ahead, set by this library), but
// for the tests of that grain, which set the clock as they need.
inline constexpr int64_t SETTLED_CLOCK_SHIFT_NS = int64_t(3600) * 1000000000;
class cCheckClock {
public:
    explicit cCheckClock(const cTbCheckSeam& seam) : saved_(tbCheckSeam) { tbCheckSeam = seam; }
    ~cCheckClock() { tbCheckSeam = saved_; }
    cCheckClock(const cCheckClock&) = delete;
    cCheckClock& operator=(const cCheckClock&) = delete;

private:
    cTbCheckSeam saved_;
};

// Waits until the table files written so far count as a user's for the real
// programs too: left alone for longer than the two seconds within which a
// check of a file is not final (what is wrong with it is said only after).
void LeaveFilesAlone();

// Re-initialises the global tablebase object on pathList.
inline int32_t InitOn(const std::string& pathList, int32_t cacheMB = 4) {
    return nalimov.Init(pathList.c_str(), cacheMB);
}

// Square lists and material vector of a fixture position, as the probe builds them.
struct cProbeInput {
    uint32_t counts[10];
    cTbPieceSquares white;
    cTbPieceSquares black;
    uint32_t side;
};
cProbeInput ProbeInputOf(const tbfixture::cFixturePosition& position);
// The same position with the colours exchanged and the board turned over.
tbfixture::cFixturePosition ColourMirror(const tbfixture::cFixturePosition& position);

}  // namespace tbtest
