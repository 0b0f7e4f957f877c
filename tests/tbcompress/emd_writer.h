// A small compressor that writes files in the engine's compressed table
// format, for tests, fuzz seeds and benchmarks: greedy LZ77 over the 24
// distance slots, one canonical Huffman code per file, stored blocks where
// coding does not pay. It also exposes its pieces so that tests can craft
// exact streams and broken files.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tablebase/emd.h"

namespace emdtest {

// Writes fields most significant bit first, as the engine's reader takes them.
class BitWriter {
public:
    void Put(uint32_t value, uint32_t bits);  // bits 0..32
    uint64_t BitCount() const { return bitCount_; }
    std::vector<uint8_t> Finish() const;      // padded with zero bits to a whole byte
private:
    std::vector<uint8_t> bytes_;
    uint64_t bitCount_ = 0;
};

using Distances = std::array<uint32_t, TB_DISTANCE_SLOTS>;
extern const Distances kDefaultDistances;

// One symbol of the block code with its extra bits.
struct Token {
    uint32_t symbol;
    uint32_t extraBits = 0;
    uint32_t extraValue = 0;
};
Token Literal(uint8_t byte);
// A match of `length` (1..262157) bytes at the distance of `slot`.
Token Match(uint32_t slot, uint32_t length);

// Greedy parse of one block: the longest match over the distance slots when
// it reaches minMatch bytes, else a literal.
std::vector<Token> Tokenize(const uint8_t* data, size_t size, const Distances& distances, uint32_t minMatch);

// Huffman code lengths (0 for unused symbols, 1 for a lone symbol), no
// longer than maxLength.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& freq, uint32_t maxLength);

// Canonical code of the lengths: codes[s] and the number of bits written for
// s (0 for every symbol of an empty or one-symbol code, which the reader
// decodes without taking bits).
struct CanonicalCode {
    std::vector<uint32_t> codes;
    std::vector<uint8_t> bits;
};
CanonicalCode MakeCanonical(const std::vector<uint8_t>& lengths);

void PutTokens(BitWriter& w, const std::vector<Token>& tokens, const CanonicalCode& code);
// Code-length descriptions: the plain form (at most 128 lengths) and the
// coded form (runs under two 64-symbol codes) used for the 1024 block-code
// lengths. `runs` false writes every length on its own.
void PutPlainLengths(BitWriter& w, const std::vector<uint8_t>& lengths);
void PutCodedLengths(BitWriter& w, const std::vector<uint8_t>& lengths, bool runs = true);

// Every field of one file; Bytes() lays it out with the header length and
// the header CRC computed.
struct EmdFile {
    std::array<uint8_t, TB_EMD_BANNER_SIZE> banner;
    uint16_t unused = 0;
    uint32_t blockBits = 13;
    uint32_t slotCount = TB_DISTANCE_SLOTS;
    uint32_t tag = TB_EMD_FORMAT_TAG;
    std::vector<uint32_t> sizeFields;  // N compressed sizes, then the last block's size (0 = 2^L)
    Distances distances{};
    std::vector<uint8_t> description;  // S2
    std::vector<uint8_t> gap;          // ignored bytes between S2 and the header CRC
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<uint32_t> blockCrcs;   // two per block (decoded, compressed); zeros when empty

    EmdFile();
    uint32_t HeaderLength() const;
    std::vector<uint8_t> Bytes() const;
};

struct CompressOptions {
    uint32_t blockBits = 13;
    Distances distances = kDefaultDistances;
    uint32_t minMatch = 3;
    uint32_t maxCodeLength = 31;
    bool everySymbol = false;  // give all 1024 symbols a code (long codes for the rare ones)
    bool storeAll = false;     // every block stored
};

EmdFile Compress(const std::vector<uint8_t>& data, const CompressOptions& options = {});
std::vector<uint8_t> CompressToBytes(const std::vector<uint8_t>& data, const CompressOptions& options = {});

// Lengths of the block code Compress chose (for tests that check the variant).
std::vector<uint8_t> BlockCodeLengths(const std::vector<uint8_t>& data, const CompressOptions& options);

// A table file of draws (all zero bytes) of any size, laid out without
// compressing every block: its header with one field per block (the blocks
// themselves left empty: only their number counts), and the compressed bytes
// of its two kinds of block, the full one (repeated) and the last one. A
// large class makes a header of its real size in a moment.
struct DrawTable {
    EmdFile header;
    std::vector<uint8_t> fullBlock;  // unused when the table has one block
    std::vector<uint8_t> lastBlock;
    uint64_t headerLength = 0;
    uint64_t fileSize = 0;
};
DrawTable PlanDrawTable(uint64_t decodedBytes);
// The whole file of a planned draw table.
std::vector<uint8_t> DrawTableBytes(const DrawTable& table);

// Recomputes the header CRC of a file in place from its own header length.
void FixHeaderCrc(std::vector<uint8_t>& file);

// Helpers for files on disk.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace emdtest
