// Writes and checks the full sets of draw tables (see full_set.h). The
// compressed table writer lays out each file's header (EmdFile::Bytes), with
// one field per block but no block bytes; the blocks are then streamed.
#include "bench/tablebase/full_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "tablebase/emd.h"
#include "tablebase/tablebase.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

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
std::string WriteDrawTable(const std::string& path, const emdtest::DrawTable& t) {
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

// The name of the i-th other file of a crowded folder (from 1).
std::string NoteName(uint32_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "note%06u.txt", i);
    return name;
}

// Puts the set's file `source` at `path`: a hard link, made under a
// temporary name and renamed over what is there, or a copy where no link can
// be made. A file at path that already is the source is left; so is one of
// the source's size when linking fails (the copy of an earlier run).
std::string PlaceTable(const std::string& source, const std::string& path, cCrowdedReport* report) {
    struct stat from, at;
    if (stat(source.c_str(), &from) != 0 || !S_ISREG(from.st_mode)) return "cannot find " + source;
    const bool present = lstat(path.c_str(), &at) == 0 && S_ISREG(at.st_mode);
    if (present && at.st_dev == from.st_dev && at.st_ino == from.st_ino) return "";
    const std::string part = path + ".part";
    unlink(part.c_str());
    if (link(source.c_str(), part.c_str()) == 0) {
        ++report->linked;
    } else if (present && at.st_size == from.st_size) {
        return "";
    } else {
        std::error_code error;
        std::filesystem::copy_file(source, part, std::filesystem::copy_options::overwrite_existing, error);
        if (error) return "cannot copy " + source + " to " + part + ": " + error.message();
        ++report->copied;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        const std::string fault = "cannot rename " + part + ": " + std::strerror(errno);
        unlink(part.c_str());
        return fault;
    }
    return "";
}

// Makes an other file of a crowded folder: one in ten holds a line, the rest
// are empty. No fsync: the folder is rebuilt when a crash left it short.
std::string MakeNote(const std::string& path, uint32_t i) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + path + ": " + std::strerror(errno);
    static const char LINE[] = "not a table\n";
    const bool written = i % 10 != 0 || write(fd, LINE, sizeof LINE - 1) == ssize_t(sizeof LINE - 1);
    if (close(fd) != 0 || !written) return "cannot write " + path;
    return "";
}

// The names in a folder; fault set when it cannot be read.
std::unordered_set<std::string> FolderNames(const std::string& dir, std::string* fault) {
    std::unordered_set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    if (error) *fault = "cannot read " + dir + ": " + error.message();
    return names;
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
            const emdtest::DrawTable table = emdtest::PlanDrawTable(uint64_t(record.positions[slot]) * entryBytes);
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
            report.names.push_back(path.substr(dir.size() + 1));
            report.blocks += table.header.blocks.size();
            report.headerBytes += table.headerLength;
            report.fileBytes += table.fileSize;
        }
    }
    return report;
}

cCrowdedReport BuildCrowdedFolder(const std::string& dir, const std::string& setDir,
                                  const std::vector<std::string>& tableNames, uint32_t others) {
    cCrowdedReport report;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        report.fault = "cannot make " + dir + ": " + error.message();
        return report;
    }
    for (const std::string& name : tableNames) {
        report.fault = PlaceTable(setDir + "/" + name, dir + "/" + name, &report);
        if (!report.fault.empty()) return report;
        ++report.tables;
    }
    // One listing tells which other files are there already: a whole folder
    // costs no call per file.
    std::unordered_set<std::string> present = FolderNames(dir, &report.fault);
    if (!report.fault.empty()) return report;
    for (uint32_t i = 1; i <= others; ++i) {
        const std::string name = NoteName(i);
        if (present.count(name) == 0) {
            report.fault = MakeNote(dir + "/" + name, i);
            if (!report.fault.empty()) return report;
            ++report.made;
        }
        ++report.others;
    }
    // A folder with anything more is not the one described.
    present = FolderNames(dir, &report.fault);
    if (!report.fault.empty()) return report;
    const size_t expected = size_t(report.tables) + report.others;
    if (present.size() != expected)
        report.fault = dir + " holds " + std::to_string(present.size()) + " entries, not the " +
                       std::to_string(expected) + " made: remove it to have it made anew";
    return report;
}
