// Allocation failures of the compressed-file code: the memory codes come back
// and no null pointer is used. Each case runs in a child process held to its
// present address space plus a little, so that one allocation cannot be had.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "tablebase/emd.h"
#include "tests/support/child_process.h"
#include "tests/tbcompress/emd_test_files.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

#ifndef TOVREK_SANITIZED  // the sanitizers reserve more address space than these limits allow

constexpr uint32_t kChildFailed = ~0u;

uint64_t AddressSpaceInUse() {
    uint64_t used = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        if (std::fscanf(statm, "%lu", &pages) == 1) used = uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
        std::fclose(statm);
    }
    return used;
}

// Runs `call` in a child limited to the present address space plus
// `headroom` bytes; its result, or kChildFailed when the child died.
uint32_t InLimitedChild(uint64_t headroom, const std::function<uint32_t()>& call) {
    const uint64_t used = AddressSpaceInUse();
    if (used == 0) return kChildFailed;
    const cChildResult child = RunInChild([&] {
        rlimit limit{used + headroom, used + headroom};
        setrlimit(RLIMIT_AS, &limit);
        const uint32_t code = call();
        // The result goes last on the child's output, after anything the call printed.
        if (std::fwrite(&code, sizeof code, 1, stdout) != 1) _exit(1);
    });
    uint32_t code = kChildFailed;
    if (child.exitCode != 0 || child.output.size() < sizeof code) return kChildFailed;
    std::memcpy(&code, child.output.data() + child.output.size() - sizeof code, sizeof code);
    return code;
}

// A file with a header of headerLength bytes (sparse zeros behind the fixed
// fields, with the right CRC) and blockCount blocks.
FILE* ManyBlocksFile(uint32_t headerLength, uint32_t blockCount) {
    emdtest::EmdFile f;  // banner and fixed fields only
    std::vector<uint8_t> fixed = f.Bytes();
    fixed.resize(TB_EMD_FIXED_HEADER);
    for (int i = 0; i < 4; i++) {
        fixed[64 + size_t(i)] = uint8_t(headerLength >> (24 - 8 * i));
        fixed[72 + size_t(i)] = uint8_t(blockCount >> (24 - 8 * i));
    }
    uint32_t crc = TbCrcUpdate(fixed.data(), TB_EMD_FIXED_HEADER, 0);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    for (uint64_t left = headerLength - 4 - TB_EMD_FIXED_HEADER; left > 0;) {
        const uint32_t n = uint32_t(std::min<uint64_t>(left, zeros.size()));
        crc = TbCrcUpdate(zeros.data(), n, crc);
        left -= n;
    }
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    FILE* file = std::tmpfile();
    if (file == nullptr) return nullptr;
    if (std::fwrite(fixed.data(), 1, fixed.size(), file) != fixed.size() ||
        fseeko(file, off_t(headerLength - 4), SEEK_SET) != 0 || std::fwrite(crcBytes, 1, 4, file) != 4) {
        std::fclose(file);
        return nullptr;
    }
    std::rewind(file);
    return file;
}

TEST(AllocationFailures, ReturnTheMemoryCodesWithTheirOutputCleared) {
    // The block index: the header bytes (32 MB) fit, the 12 MB of offsets do
    // not (a failure of the header bytes would be site 702).
    const uint32_t headerLength = 32u << 20, blockCount = 3000000;
    ASSERT_LE(80 + 8 * uint64_t(blockCount) + ((uint64_t(blockCount) + 25) * 13 + 7) / 8, headerLength - 4u);
    emdtest::FileOwner file{ManyBlocksFile(headerLength, blockCount)};
    ASSERT_NE(file.file, nullptr);
    EXPECT_EQ(InLimitedChild(uint64_t(headerLength) + (6u << 20),
                             [&] {
                                 cTbBlockIndex* index = reinterpret_cast<cTbBlockIndex*>(&file);
                                 const uint32_t code = ReadCompressedHeader(&index, file.file);
                                 return index == nullptr ? code : kChildFailed;
                             }),
              184837u);  // site 722, kind 5
    // The decoder context with an input buffer that cannot be had.
    EXPECT_EQ(InLimitedChild(64u << 20,
                             [] {
                                 cTbDecoder* ctx = reinterpret_cast<cTbDecoder*>(&ctx);
                                 const uint32_t code = CreateDecoderContext(&ctx, 0xFFFFFF00u);
                                 return ctx == nullptr ? code : kChildFailed;
                             }),
              211973u);  // site 828, kind 5
}

#endif

}  // namespace
