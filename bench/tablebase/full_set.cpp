// Writes and checks the full sets of draw tables (see full_set.h). The
// compressed table writer lays out each file's header (EmdFile::Bytes), with
// one field per block but no block bytes; the blocks are then streamed.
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

// One table file of draws: every field of its header, and the compressed
// bytes of its two kinds of block, the full one (repeated) and the last one.
struct cDrawTable {
    emdtest::EmdFile header;         // its blocks left empty: only their number counts
    std::vector<uint8_t> fullBlock;  // compressed; unused when the table has one block
    std::vector<uint8_t> lastBlock;
    uint64_t headerLength = 0;
    uint64_t fileSize = 0;
};

// Compresses a full block and the last block of zeros together, so that the
// file's one block code covers the symbols of both, and gives every full
// block of the file the fields of the first.
cDrawTable PlanDrawTable(uint64_t decodedBytes) {
    const uint32_t blockCount = uint32_t((decodedBytes + TB_BLOCK_SIZE - 1) / TB_BLOCK_SIZE);
    const uint32_t lastDecoded = uint32_t(decodedBytes - uint64_t(blockCount - 1) * TB_BLOCK_SIZE);
    emdtest::CompressOptions options;
    options.blockBits = BLOCK_BITS;
    cDrawTable t;
    t.header = emdtest::Compress(std::vector<uint8_t>((blockCount > 1 ? TB_BLOCK_SIZE : 0) + lastDecoded, 0),
                                 options);
    emdtest::EmdFile& h = t.header;
    const size_t last = h.blocks.size() - 1;
    t.fullBlock = h.blocks.front();
    t.lastBlock = h.blocks.back();
    const uint32_t fullSize = h.sizeFields.front(), lastSize = h.sizeFields[last], lastField = h.sizeFields.back();
    const uint32_t fullCrcs[2] = {h.blockCrcs[0], h.blockCrcs[1]};
    const uint32_t lastCrcs[2] = {h.blockCrcs[2 * last], h.blockCrcs[2 * last + 1]};
    h.blocks.assign(blockCount, {});
    h.sizeFields.assign(blockCount - 1, fullSize);
    h.sizeFields.push_back(lastSize);
    h.sizeFields.push_back(lastField);
    h.blockCrcs.clear();
    h.blockCrcs.reserve(2 * size_t(blockCount));
    for (uint32_t b = 0; b + 1 < blockCount; ++b) h.blockCrcs.insert(h.blockCrcs.end(), fullCrcs, fullCrcs + 2);
    h.blockCrcs.insert(h.blockCrcs.end(), lastCrcs, lastCrcs + 2);
    t.headerLength = h.HeaderLength();
    t.fileSize = t.headerLength + uint64_t(blockCount - 1) * t.fullBlock.size() + t.lastBlock.size();
    return t;
}

// Writes `count` copies of `unit`, a run of copies at a time; false when a
// write failed.
bool WriteRepeated(FILE* file, const std::vector<uint8_t>& unit, uint64_t count) {
    if (count == 0 || unit.empty()) return true;
    const uint64_t perRun = std::max<uint64_t>(1, 65536 / unit.size());
    std::vector<uint8_t> run;
    for (uint64_t i = 0; i < std::min(perRun, count); ++i) run.insert(run.end(), unit.begin(), unit.end());
    const uint64_t copies = run.size() / unit.size();
    for (uint64_t done = 0; done < count; done += copies) {
        const size_t bytes = size_t(std::min(copies, count - done) * unit.size());
        if (std::fwrite(run.data(), 1, bytes, file) != bytes) return false;
    }
    return true;
}

// Writes the table under a temporary name and renames it when whole, so that
// a run cut short leaves no file of the right name and the wrong contents.
std::string WriteDrawTable(const std::string& path, const cDrawTable& t) {
    const std::string part = path + ".part";
    FILE* file = std::fopen(part.c_str(), "wb");
    if (file == nullptr) return "cannot create " + part + ": " + std::strerror(errno);
    const uint32_t blockCount = uint32_t(t.header.blocks.size());
    const bool written = WriteRepeated(file, t.header.Bytes(), 1) && WriteRepeated(file, t.fullBlock, blockCount - 1) &&
                         WriteRepeated(file, t.lastBlock, 1);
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
            report.blocks += table.header.blocks.size();
            report.headerBytes += table.headerLength;
            report.fileBytes += table.fileSize;
        }
    }
    return report;
}
