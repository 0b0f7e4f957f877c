// Locating (and if need be writing) the fixture tables; writing and copying
// files; the stored-block compressed files; probe inputs from fixture positions.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "tablebase/emd.h"
#include "tests/tablebase/test_support.h"
#include "tests/tbcompress/emd_writer.h"

namespace tbtest {

namespace {

// See cCheckClock.
const bool filesSettled = (tbCheckSeam.clockShiftNs = SETTLED_CLOCK_SHIFT_NS, true);

// True only when both the .nbw and the .nbb file of every fixture class exist in dir; the first
// missing file ends the check.
bool FixturesPresent(const std::string& dir) {
    for (const std::string& name : tbfixture::FixtureClassNames())
        for (const char* suffix : {".nbw", ".nbb"}) {
            struct stat st;
            if (stat((dir + "/" + name + suffix).c_str(), &st) != 0) return false;
        }
    return true;
}

}  // namespace

const std::string& FixtureDir() {
    // The lambda runs once, on the first call. The tables are written only when some file is
    // missing, and a failed write aborts the whole test process.
    static const std::string dir = [] {
        std::string d = TOVREK_TB_FIXTURE_DIR;
        if (!FixturesPresent(d) && !tbfixture::WriteFixtureTables(d)) abort();
        return d;
    }();
    return dir;
}

const std::vector<uint8_t>& FixtureBytes(const std::string& name, uint32_t slot) {
    // Each file is read from disk once per name and slot. The references handed out stay valid
    // because std::map never moves its nodes. Slot 0 reads the .nbw file and any other slot reads
    // the .nbb file.
    static std::map<std::pair<std::string, uint32_t>, std::vector<uint8_t>> loaded;
    auto it = loaded.find({name, slot});
    if (it == loaded.end()) {
        std::ifstream in(FixtureDir() + "/" + name + (slot == 0 ? ".nbw" : ".nbb"),
                         std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        it = loaded.emplace(std::make_pair(name, slot), std::move(bytes)).first;
    }
    return it->second;
}

void AddFixture(const cTempDir& dir, const std::string& fileName) {
    // The copy keeps the fixture's file name inside the temporary folder.
    CopyFile(FixtureDir() + "/" + fileName, dir.File(fileName));
}

void CopyFile(const std::string& from, const std::string& to) {
    // With overwrite_existing, a file already in the folder is replaced instead of making
    // copy_file throw.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Blocks the calling thread for 2.1 seconds (2,100,000 microseconds).
void LeaveFilesAlone() { usleep(2100000); }

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // trunc replaces any earlier contents entirely; a failed write is not reported.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteSparseFile(const std::string& path, uint64_t size) {
    // ftruncate extends the empty file to size without writing any data, so the file reads back as
    // zeros. Any failure aborts.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) abort();
    close(fd);
}

void MakeSocketFile(const std::string& path) {
    // Bound from its own folder: a socket's name is held to about a hundred
    // bytes, a temporary folder's path is not.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the name plus its terminating NUL, so a name as long as sun_path or
    // longer aborts.
    if (name.size() >= sizeof address.sun_path) abort();
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    // The current folder is held open so that fchdir can return to it. chdir changes the folder of
    // the whole process.
    const int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (here < 0 || fd < 0 || chdir(dir.c_str()) != 0) abort();
    const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The working folder is restored before the bind result is checked.
    if (fchdir(here) != 0 || bound != 0) abort();
    close(fd);  // the name stays
    close(here);
}

void PokeFile(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes) {
    // Opened without O_CREAT or O_TRUNC, so the file must already exist and only the bytes at
    // offset change. A short write aborts.
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size()))
        abort();
    close(fd);
}

namespace {

// Packs values most significant bit first, filling each byte from its top bit. For example, Put(5,
// 3) and then Put(1, 2) leave one byte 0xA8 with used = 5.
struct cBitSink {
    std::vector<uint8_t> bytes;
    uint32_t used = 0;  // bits used in the last byte
    void Put(uint32_t value, uint32_t width) {
        for (uint32_t i = width; i-- > 0;) {
            if (used == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
            used = (used + 1) & 7;
        }
    }
};

// Writes v high byte first into out[at] to out[at + 3]; the vector must already hold those four
// bytes.
void PutBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 24);
    out[at + 1] = uint8_t(v >> 16);
    out[at + 2] = uint8_t(v >> 8);
    out[at + 3] = uint8_t(v);
}

}  // namespace

std::vector<uint8_t> UnreadableEmdFile(const std::vector<uint8_t>& data) {
    emdtest::CompressOptions options;
    options.everySymbol = true;  // every match symbol has a code
    emdtest::EmdFile file = emdtest::Compress(data, options);
    // The code is built from the same data and options that Compress received.
    const emdtest::CanonicalCode code = emdtest::MakeCanonical(emdtest::BlockCodeLengths(data, options));
    const uint32_t blockSize = 1u << options.blockBits;
    for (size_t b = 0; b < file.blocks.size(); ++b) {
        // One match as long as the block, from before the block's first byte.
        const uint32_t decoded = uint32_t(std::min<size_t>(blockSize, data.size() - b * blockSize));
        emdtest::BitWriter w;
        emdtest::PutTokens(w, {emdtest::Match(0, decoded)}, code);
        file.blocks[b] = w.Finish();
        // The size field follows the replaced block's new byte length.
        file.sizeFields[b] = uint32_t(file.blocks[b].size());
    }
    return file.Bytes();
}

std::vector<uint8_t> StoredEmdFile(const std::vector<uint8_t>& data, uint32_t blockBits) {
    const uint32_t blockSize = 1u << blockBits;
    // n rounds up: with blockBits 12 and 10000 bytes, n = 3 and last = 10000 - 8192 = 1808.
    const uint32_t n = uint32_t((data.size() + blockSize - 1) / blockSize);
    const uint32_t last = uint32_t(data.size() - uint64_t(n - 1) * blockSize);
    // The mask turns a size of exactly 2^L into 0. For example, a full last block of 4096 bytes
    // with blockBits 12 is written as 0.
    const uint32_t mask = blockSize - 1;

    cBitSink s1;
    for (uint32_t i = 0; i + 1 < n; ++i) s1.Put(0, blockBits);  // 0 stands for 2^L: stored
    s1.Put(last & mask, blockBits);                            // the last block, stored
    s1.Put(last & mask, blockBits);                            // its decoded size
    // One blockBits-wide field per distance slot, holding the values 1 to TB_DISTANCE_SLOTS.
    for (uint32_t slot = 0; slot < TB_DISTANCE_SLOTS; ++slot) s1.Put(slot + 1, blockBits);

    // 80 fixed header bytes plus 8 bytes per block for its two CRCs. They are zeroed here and
    // filled in once the header length is known.
    std::vector<uint8_t> file(80 + 8 * size_t(n), 0);
    file.insert(file.end(), s1.bytes.begin(), s1.bytes.end());
    file.push_back(0x80);  // description: an empty block code
    file.insert(file.end(), 7, 0);
    // The 4 added bytes are the header CRC that is appended after the block CRCs.
    const uint32_t headerLength = uint32_t(file.size()) + 4;
    for (uint32_t i = 0; i < TB_EMD_BANNER_SIZE; ++i) file[i] = TB_EMD_BANNER[i];
    PutBigEndian(file, 64, headerLength);
    file[70] = uint8_t(blockBits);
    file[71] = uint8_t(TB_DISTANCE_SLOTS);
    PutBigEndian(file, 72, n);
    PutBigEndian(file, 76, TB_EMD_FORMAT_TAG);
    InitTbCrcTable();
    // Each block's CRC, of its decoded and of its stored bytes (the same
    // here), as every table file holds them: the header CRC covers them, so
    // two tables of one size differ there too.
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t size = i + 1 < n ? blockSize : last;
        const uint32_t blockCrc = TbCrcUpdate(data.data() + size_t(i) * blockSize, size, 0);
        PutBigEndian(file, 80 + 8 * size_t(i), blockCrc);
        PutBigEndian(file, 84 + 8 * size_t(i), blockCrc);
    }
    // The header CRC covers the banner, the fields, the block CRCs and the bit-packed sizes, and
    // is stored just before the raw data.
    const uint32_t crc = TbCrcUpdate(file.data(), uint32_t(file.size()), 0);
    file.resize(file.size() + 4);
    PutBigEndian(file, file.size() - 4, crc);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// Each man goes to slot (kind - 1) * 3 plus the number of that kind already placed, and counts is
// indexed by colour * 5 + kind - 1. For example, a second white knight (kind 2) takes slot 4 and
// raises counts[1] to 2.
cProbeInput ProbeInputOf(const tbfixture::cFixturePosition& position) {
    cProbeInput in{};
    for (uint32_t i = 0; i < 16; ++i) in.white.square[i] = in.black.square[i] = 0;
    in.white.square[TB_SLOT_KING] = position.whiteKing;
    in.black.square[TB_SLOT_KING] = position.blackKing;
    for (const tbfixture::cFixtureMan& man : position.men) {
        cTbPieceSquares& side = man.colour == 0 ? in.white : in.black;
        uint32_t& count = in.counts[man.colour * 5 + man.kind - 1];
        side.square[(man.kind - 1) * 3 + count++] = man.square;
    }
    in.side = position.side;
    return in;
}

// XOR with 56 flips the rank and keeps the file: e1 (4) becomes e8 (60). Colours and the side to
// move are swapped as well.
tbfixture::cFixturePosition ColourMirror(const tbfixture::cFixturePosition& position) {
    tbfixture::cFixturePosition m;
    m.whiteKing = position.blackKing ^ 56;
    m.blackKing = position.whiteKing ^ 56;
    for (const tbfixture::cFixtureMan& man : position.men)
        m.men.push_back({man.colour ^ 1, man.kind, man.square ^ 56});
    m.side = position.side ^ 1;
    return m;
}

}  // namespace tbtest
