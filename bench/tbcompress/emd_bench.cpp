// Decoded megabytes per second of the block decoder, for coded blocks under
// the usual code, under a code with many long codes, and for stored blocks.
// "read+decode" runs the cache's three calls per block against a file in the
// page cache; "hot-block decode" decodes each block 20 times in a row from the
// input buffer (warm caches and branch history: an upper bound).
//
//   emd_bench [raw-table-file]   (default: 8 MB of table-like bytes)
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tablebase/emd.h"
#include "tests/tbcompress/emd_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> TableLike(size_t size) {
    std::mt19937 rng(1);
    std::vector<uint8_t> v;
    v.reserve(size);
    while (v.size() < size) {
        uint32_t kind = rng() % 100;
        if (kind < 45 || v.size() < 64) {
            v.push_back(uint8_t(rng() % 40 + 100));
        } else if (kind < 55) {
            uint8_t value = uint8_t(rng() % 5 == 0 ? 127 - rng() % 30 : 0);
            for (size_t i = 1 + rng() % 12; i > 0 && v.size() < size; i--) v.push_back(value);
        } else {
            size_t dist = 1 + rng() % 64, len = 2 + rng() % 24;
            for (size_t i = 0; i < len && v.size() < size; i++) v.push_back(v[v.size() - dist]);
        }
    }
    return v;
}

std::vector<uint8_t> ReadWhole(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

void Run(const char* name, const std::vector<uint8_t>& data, const emdtest::CompressOptions& options) {
    std::vector<uint8_t> file = emdtest::CompressToBytes(data, options);
    FILE* f = std::tmpfile();
    std::fwrite(file.data(), 1, file.size(), f);
    std::rewind(f);
    cTbBlockIndex* index = nullptr;
    cTbDecoder* dec = nullptr;
    if (ReadCompressedHeader(&index, f) || CreateDecoderContext(&dec, 8192)) {
        std::printf("%s: cannot read the file\n", name);
        return;
    }
    std::vector<uint8_t> area(index->blockSize + TB_DECODER_SLACK);
    const double mb = double(data.size()) / (1 << 20);

    // Whole path, as the block cache runs it.
    int rounds = 0;
    uint64_t check = 0;
    auto start = Clock::now();
    double seconds = 0;
    do {
        for (uint32_t b = 0; b < index->blockCount; b++) {
            DecoderInit(dec, area.data());
            if (DecoderReadBlock(dec, index, f, b) || DecoderFinishBlock(dec, index, dec->decodedSize)) {
                std::printf("%s: block %u failed\n", name, b);
                return;
            }
            check += area[b % 8192 % dec->decodedSize];
        }
        rounds++;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < 1.0);
    const double whole = mb * rounds / seconds;

    // Decoding only: each block read once, then decoded again and again.
    double decodeSeconds = 0;
    uint64_t decodedBytes = 0;
    for (uint32_t b = 0; b < index->blockCount; b++) {
        DecoderInit(dec, area.data());
        DecoderReadBlock(dec, index, f, b);
        if (dec->compressedSize == dec->decodedSize) continue;  // stored: nothing to decode
        auto t0 = Clock::now();
        for (int i = 0; i < 20; i++) {
            dec->outPos = dec->outBuf;
            dec->pendingLength = 0;
            DecoderFinishBlock(dec, index, dec->decodedSize);
        }
        decodeSeconds += std::chrono::duration<double>(Clock::now() - t0).count();
        decodedBytes += 20ull * dec->decodedSize;
        check += area[0];
    }
    std::printf("%-12s %7.2f MB -> %7.2f MB (%5.1f%%)  read+decode %8.1f MB/s", name, mb,
                double(file.size()) / (1 << 20), 100.0 * double(file.size()) / double(data.size()), whole);
    if (decodedBytes)
        std::printf("  hot-block decode %8.1f MB/s", double(decodedBytes) / (1 << 20) / decodeSeconds);
    std::printf("  [%llu]\n", (unsigned long long)(check & 0xFF));
    FreeDecoderContext(dec);
    FreeTbBlockIndex(index);
    std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<uint8_t> data = argc > 1 ? ReadWhole(argv[1]) : TableLike(8u << 20);
    if (data.empty()) {
        std::fprintf(stderr, "emd_bench: no data in %s\n", argc > 1 ? argv[1] : "(generated)");
        return 1;
    }
    emdtest::CompressOptions coded, longCodes, stored;
    longCodes.everySymbol = true;
    stored.storeAll = true;
    Run("coded", data, coded);
    Run("long-codes", data, longCodes);
    Run("stored", data, stored);
    return 0;
}
