// Writes and checks the full sets of draw tables (see full_set.h). The header
// is laid out as EmdFile::Bytes lays it out and the engine's header reader
// takes it: banner, header length, block size bits, distance slots, block
// count, format tag; two CRCs per block (decoded, compressed); the block
// sizes, the last block's decoded size and the 24 distances in fields of 13
// bits; the code description; the CRC of all that. The blocks follow.
#include "bench/tablebase/full_set.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "tablebase/emd.h"
#include "tablebase/tablebase.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

constexpr uint32_t BLOCK_BITS = 13;
static_assert((1u << BLOCK_BITS) == TB_BLOCK_SIZE, "the engine reads blocks of 8192 bytes only");

// One table file of draws: its geometry and the compressed bytes of its two
// kinds of block, the full one (repeated) and the last one.
struct cDrawTable {
    uint32_t blockCount = 0;
    std::vector<uint8_t> fullBlock;  // compressed; unused when the table has one block
    std::vector<uint8_t> lastBlock;
    uint32_t fullCrcs[2] = {};  // decoded, compressed
    uint32_t lastCrcs[2] = {};
    uint32_t fullSizeField = 0;  // compressed sizes as written (2^13 as 0)
    uint32_t lastSizeField = 0;
    uint32_t lastDecodedField = 0;
    emdtest::Distances distances{};
    std::vector<uint8_t> description;
    uint64_t headerLength = 0;
    uint64_t fileSize = 0;
};

// Compresses a full block and the last block of zeros together, so that the
// file's one block code covers the symbols of both.
cDrawTable PlanDrawTable(uint64_t decodedBytes) {
    cDrawTable t;
    t.blockCount = uint32_t((decodedBytes + TB_BLOCK_SIZE - 1) / TB_BLOCK_SIZE);
    const uint32_t lastDecoded = uint32_t(decodedBytes - uint64_t(t.blockCount - 1) * TB_BLOCK_SIZE);
    const bool many = t.blockCount > 1;
    emdtest::CompressOptions options;
    options.blockBits = BLOCK_BITS;
    const emdtest::EmdFile sample =
        emdtest::Compress(std::vector<uint8_t>((many ? TB_BLOCK_SIZE : 0) + lastDecoded, 0), options);
    const size_t last = sample.blocks.size() - 1;
    t.fullBlock = sample.blocks.front();
    t.lastBlock = sample.blocks.back();
    t.fullCrcs[0] = sample.blockCrcs[0];
    t.fullCrcs[1] = sample.blockCrcs[1];
    t.lastCrcs[0] = sample.blockCrcs[2 * last];
    t.lastCrcs[1] = sample.blockCrcs[2 * last + 1];
    t.fullSizeField = sample.sizeFields.front();
    t.lastSizeField = sample.sizeFields[last];
    t.lastDecodedField = sample.sizeFields.back();
    t.distances = sample.distances;
    t.description = sample.description;
    const uint64_t sizesBytes = ((uint64_t(t.blockCount) + 1 + TB_DISTANCE_SLOTS) * BLOCK_BITS + 7) / 8;
    t.headerLength = TB_EMD_FIXED_HEADER + 8 * uint64_t(t.blockCount) + sizesBytes + t.description.size() + 4;
    t.fileSize = t.headerLength + uint64_t(t.blockCount - 1) * t.fullBlock.size() + t.lastBlock.size();
    return t;
}

// A buffered file writer that keeps the header CRC of what it is given while
// the CRC is on, and packs bit fields most significant bit first.
class cTableStream {
public:
    explicit cTableStream(FILE* file) : file_(file) { buffer_.reserve(CHUNK); }

    void Put(const uint8_t* data, size_t size) {
        if (crcOn_) crc_ = TbCrcUpdate(data, uint32_t(size), crc_);
        buffer_.insert(buffer_.end(), data, data + size);
        if (buffer_.size() >= CHUNK) Flush();
    }
    void Put(const std::vector<uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }
    void PutBe32(uint32_t v) {
        const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
        Put(bytes, 4);
    }
    // Fields of up to 32 bits; AlignBits pads the last byte with zero bits.
    void PutBits(uint32_t value, uint32_t bits) {
        bits_ = (bits_ << bits) | value;
        bitCount_ += bits;
        while (bitCount_ >= 8) {
            bitCount_ -= 8;
            packed_.push_back(uint8_t(bits_ >> bitCount_));
        }
        if (packed_.size() >= 4096) FlushBits();
    }
    void AlignBits() {
        if (bitCount_ > 0) PutBits(0, 8 - bitCount_);
        FlushBits();
    }
    // The CRC of everything put so far; nothing put afterwards counts.
    uint32_t EndCrc() {
        crcOn_ = false;
        return crc_;
    }
    // False when a write failed.
    bool Finish() {
        Flush();
        return ok_;
    }

private:
    static constexpr size_t CHUNK = size_t(1) << 20;

    void FlushBits() {
        Put(packed_);
        packed_.clear();
    }
    void Flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) ok_ = false;
        buffer_.clear();
    }

    FILE* file_;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> packed_;
    uint64_t bits_ = 0;
    uint32_t bitCount_ = 0;
    uint32_t crc_ = 0;
    bool crcOn_ = true;
    bool ok_ = true;
};

// Puts `count` copies of `unit`, a run of copies at a time.
void PutRepeated(cTableStream& out, const std::vector<uint8_t>& unit, uint64_t count) {
    if (count == 0 || unit.empty()) return;
    const uint64_t perRun = std::max<uint64_t>(1, 65536 / unit.size());
    std::vector<uint8_t> run;
    for (uint64_t i = 0; i < std::min(perRun, count); ++i) run.insert(run.end(), unit.begin(), unit.end());
    const uint64_t copies = run.size() / unit.size();
    for (uint64_t done = 0; done < count; done += copies) {
        const uint64_t now = std::min(copies, count - done);
        out.Put(run.data(), size_t(now * unit.size()));
    }
}

std::vector<uint8_t> Be32Pair(uint32_t a, uint32_t b) {
    return {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a),
            uint8_t(b >> 24), uint8_t(b >> 16), uint8_t(b >> 8), uint8_t(b)};
}

// Writes the table under a temporary name and renames it when whole, so that
// a run cut short leaves no file of the right name and the wrong contents.
std::string WriteDrawTable(const std::string& path, const cDrawTable& t) {
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) return "cannot create " + part + ": " + std::strerror(errno);
    cTableStream out(file);
    out.Put(TB_EMD_BANNER, TB_EMD_BANNER_SIZE);
    out.PutBe32(uint32_t(t.headerLength));
    const uint8_t geometry[4] = {0, 0, uint8_t(BLOCK_BITS), uint8_t(TB_DISTANCE_SLOTS)};
    out.Put(geometry, sizeof geometry);
    out.PutBe32(t.blockCount);
    out.PutBe32(TB_EMD_FORMAT_TAG);
    PutRepeated(out, Be32Pair(t.fullCrcs[0], t.fullCrcs[1]), t.blockCount - 1);
    out.Put(Be32Pair(t.lastCrcs[0], t.lastCrcs[1]));
    for (uint32_t b = 0; b + 1 < t.blockCount; ++b) out.PutBits(t.fullSizeField, BLOCK_BITS);
    out.PutBits(t.lastSizeField, BLOCK_BITS);
    out.PutBits(t.lastDecodedField, BLOCK_BITS);
    for (uint32_t d : t.distances) out.PutBits(d, BLOCK_BITS);
    out.AlignBits();
    out.Put(t.description);
    out.PutBe32(out.EndCrc());
    PutRepeated(out, t.fullBlock, t.blockCount - 1);
    out.Put(t.lastBlock);
    const bool written = out.Finish();
    if (std::fclose(file) != 0 || !written) {
        std::remove(part.c_str());
        return "cannot write " + part;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) return "cannot rename " + part + ": " + std::strerror(errno);
    return "";
}

// Decodes one block with the engine's decoder; true when it is all draws.
bool BlockIsDraws(cTbDecoder* decoder, const cTbBlockIndex* index, FILE* file, uint32_t block) {
    std::vector<uint8_t> out(TB_BLOCK_SIZE + TB_DECODER_SLACK, 0xFF);
    if (DecoderInit(decoder, out.data()) != 0 || DecoderReadBlock(decoder, index, file, block) != 0 ||
        DecoderFinishBlock(decoder, index, decoder->decodedSize) != 0)
        return false;
    for (uint32_t i = 0; i < decoder->decodedSize; ++i)
        if (out[i] != 0) return false;
    return true;
}

// The engine's checks of a compressed table it registers (header, block size,
// entry count, blocks within the file), and the first and last blocks
// decoded. "" when the file passes.
std::string CheckDrawTable(const std::string& path, const cTbClassDesc& record, uint32_t slot) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return "cannot open " + path;
    cTbBlockIndex* index = nullptr;
    cTbDecoder* decoder = nullptr;
    std::string fault;
    const uint32_t code = ReadCompressedHeader(&index, file);
    struct stat info;
    const bool twoByte = (record.flags & TB_FLAG_16BIT) != 0;
    if (code != 0 || index == nullptr) {
        fault = "header refused, code " + std::to_string(code);
    } else if (index->blockSize != TB_BLOCK_SIZE) {
        fault = "block size " + std::to_string(index->blockSize);
    } else if (TbCompressedEntryCount(index, twoByte) != record.positions[slot]) {
        fault = std::to_string(TbCompressedEntryCount(index, twoByte)) + " entries, the engine expects " +
                std::to_string(record.positions[slot]);
    } else if (fstat(fileno(file), &info) != 0 || uint64_t(info.st_size) != index->blockOffsets[index->blockCount]) {
        fault = "the blocks do not end at the end of the file";
    } else if (CreateDecoderContext(&decoder, TB_BLOCK_SIZE) != 0) {
        fault = "no decoder";
    } else if (!BlockIsDraws(decoder, index, file, 0) || !BlockIsDraws(decoder, index, file, index->blockCount - 1)) {
        fault = "a block does not decode to draws";
    }
    FreeDecoderContext(decoder);
    FreeTbBlockIndex(index);
    std::fclose(file);
    return fault.empty() ? fault : path + ": " + fault;
}

uint64_t FileSize(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? uint64_t(info.st_size) : UINT64_MAX;
}

}  // namespace

cFullSetReport BuildFullSet(const std::string& dir, uint32_t fewestMen, uint32_t mostMen) {
    cFullSetReport report;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        report.fault = "cannot make " + dir + ": " + error.message();
        return report;
    }
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) {
        const cTbClassDesc& record = tbClasses[id];
        const uint32_t men = uint32_t(std::strlen(record.name));
        if (men < fewestMen || men > mostMen) continue;
        const uint32_t slots = (record.flags & TB_FLAG_SYMMETRIC) ? 1 : 2;
        const uint64_t entryBytes = (record.flags & TB_FLAG_16BIT) ? 2 : 1;
        for (uint32_t slot = 0; slot < slots; ++slot) {
            const std::string path = dir + "/" + record.name + (slot == 0 ? ".nbw.emd" : ".nbb.emd");
            const cDrawTable table = PlanDrawTable(uint64_t(record.positions[slot]) * entryBytes);
            if (table.headerLength > uint64_t(INT32_MAX) || table.fileSize > UINT32_MAX) {
                report.fault = path + ": the table does not fit the format";
                return report;
            }
            // A file of the right size is kept; one that then fails the checks
            // (written by another writer) is written anew.
            bool kept = FileSize(path) == table.fileSize;
            for (;;) {
                if (!kept) {
                    report.fault = WriteDrawTable(path, table);
                    if (!report.fault.empty()) return report;
                    ++report.written;
                }
                report.fault = CheckDrawTable(path, record, slot);
                if (report.fault.empty() || !kept) break;
                kept = false;
            }
            if (!report.fault.empty()) return report;
            ++report.files;
            report.blocks += table.blockCount;
            report.headerBytes += table.headerLength;
            report.fileBytes += table.fileSize;
        }
    }
    return report;
}
