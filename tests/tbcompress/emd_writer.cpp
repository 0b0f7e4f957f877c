/*
 * Writes files in the engine's compressed table format for tests. BitWriter packs fields highest
 * bit first, and Literal and Match map bytes and copies to block-code symbols. Tokenize parses
 * each block greedily into those symbols, and HuffmanLengths with MakeCanonical build one
 * canonical code for all blocks, which PutCodedLengths describes. Compress runs these in that
 * order, storing a block raw where coding does not shrink it, and fills an EmdFile whose Bytes()
 * writes the header with its length and CRC, then the bodies. PlanDrawTable reuses Compress on a
 * small all-zero sample.
 */
#include "tests/tbcompress/emd_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <queue>
#include <stdexcept>

#include "tablebase/tablebase.h"

namespace emdtest {

const Distances kDefaultDistances = {1,  2,  3,  4,  5,  6,  7,  8,  9,   10,  11,  12,
                                     13, 14, 15, 16, 24, 32, 48, 64, 128, 256, 512, 1024};

// Writes the low `bits` bits of value, highest first, starting a zero byte at each byte boundary;
// e.g. Put(5, 3) on an empty writer gives 0xA0. Since every byte starts at zero, Finish needs no
// padding step.
void BitWriter::Put(uint32_t value, uint32_t bits) {
    for (uint32_t i = bits; i-- > 0;) {
        if (bitCount_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (bitCount_ % 8));
        bitCount_++;
    }
}

std::vector<uint8_t> BitWriter::Finish() const { return bytes_; }

Token Literal(uint8_t byte) { return Token{byte}; }

// Match symbols are 256, plus 32 per slot, plus an offset. Lengths 1..15 take offsets 0..14.
// Longer lengths take 14 + k with k extra bits, where 2^k + 14 is the largest such base not above
// the length.
Token Match(uint32_t slot, uint32_t length) {
    if (slot >= TB_DISTANCE_SLOTS || length < 1 || length > 262157) throw std::invalid_argument("match");
    Token t{256 + slot * 32};
    if (length <= 15) {
        t.symbol += length - 1;
        return t;
    }
    // E.g. length 17 gives 17 - 14 = 3, so k = 1, offset 15 and one extra bit of value 1; length
    // 16 gets the same offset with value 0. At the limit 262157, k = 17 gives offset 31, the
    // slot's last symbol.
    uint32_t k = 31 - uint32_t(__builtin_clz(length - 14));  // 2^k + 14 <= length < 2^(k+1) + 14
    t.symbol += 14 + k;
    t.extraBits = k;
    t.extraValue = length - 14 - (1u << k);
    return t;
}

std::vector<Token> Tokenize(const uint8_t* data, size_t size, const Distances& distances, uint32_t minMatch) {
    std::vector<Token> tokens;
    size_t pos = 0;
    while (pos < size) {
        size_t best = 0;
        uint32_t bestSlot = 0;
        // With fewer than minMatch bytes left no slot is tried, so the tail becomes literals.
        for (uint32_t s = 0; s < TB_DISTANCE_SLOTS && minMatch <= size - pos; s++) {
            size_t d = distances[s];
            // pos is block-relative, so d > pos would read before the block.
            if (d == 0 || d > pos) continue;
            size_t limit = std::min<size_t>(size - pos, 262157);
            size_t n = 0;
            while (n < limit && data[pos + n] == data[pos + n - d]) n++;
            // Ties keep the lower slot.
            if (n > best) {
                best = n;
                bestSlot = s;
            }
        }
        if (best >= minMatch && best > 0) {
            tokens.push_back(Match(bestSlot, uint32_t(best)));
            pos += best;
        } else {
            tokens.push_back(Literal(data[pos]));
            pos++;
        }
    }
    return tokens;
}

namespace {

// Leaves store symbol s as left = -1 - s, which is always negative, and internal nodes hold child
// indices, so the sign tells the two apart. Unused symbols keep length 0, and a lone symbol gets 1
// because a one-leaf tree has depth 0.
std::vector<uint8_t> PlainHuffman(const std::vector<uint64_t>& freq) {
    struct Node {
        uint64_t weight;
        int32_t left, right;
    };
    std::vector<Node> nodes;
    using Item = std::pair<uint64_t, int32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    for (size_t s = 0; s < freq.size(); s++) {
        if (freq[s] == 0) continue;
        nodes.push_back({freq[s], -1 - int32_t(s), 0});
        queue.push({freq[s], int32_t(nodes.size() - 1)});
    }
    std::vector<uint8_t> lengths(freq.size(), 0);
    if (nodes.empty()) return lengths;
    if (nodes.size() == 1) {
        lengths[size_t(-1 - nodes[0].left)] = 1;
        return lengths;
    }
    while (queue.size() > 1) {
        Item a = queue.top();
        queue.pop();
        Item b = queue.top();
        queue.pop();
        nodes.push_back({a.first + b.first, a.second, b.second});
        queue.push({a.first + b.first, int32_t(nodes.size() - 1)});
    }
    // Walk down from the root giving depths.
    std::vector<std::pair<int32_t, uint32_t>> stack{{queue.top().second, 0}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        if (nodes[size_t(n)].left < 0) {
            lengths[size_t(-1 - nodes[size_t(n)].left)] = uint8_t(std::min<uint32_t>(depth, 255));
        } else {
            stack.push_back({nodes[size_t(n)].left, depth + 1});
            stack.push_back({nodes[size_t(n)].right, depth + 1});
        }
    }
    return lengths;
}

}  // namespace

// (x >> 1) | 1 halves each used weight but keeps it at least 1. The set of coded symbols therefore
// never changes, while repeated passes push all weights to 1, the flattest tree; e.g. 6, 3, 1
// become 3, 1, 1, then 1, 1, 1.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint64_t>& freq, uint32_t maxLength) {
    std::vector<uint64_t> f = freq;
    for (;;) {
        std::vector<uint8_t> lengths = PlainHuffman(f);
        if (*std::max_element(lengths.begin(), lengths.end()) <= maxLength) return lengths;
        for (auto& x : f)
            if (x) x = (x >> 1) | 1;  // flatten and try again
    }
}

// next[l] = (next[l-1] + perLength[l-1]) << 1 is the first code of length l, and symbols of one
// length take consecutive codes in symbol order; e.g. lengths A 1, B 2, C 2 give A = 0, B = 10, C
// = 11.
CanonicalCode MakeCanonical(const std::vector<uint8_t>& lengths) {
    CanonicalCode code;
    code.codes.assign(lengths.size(), 0);
    code.bits.assign(lengths.size(), 0);
    uint32_t used = 0;
    uint64_t perLength[33] = {};
    for (uint8_t l : lengths)
        if (l) {
            perLength[l]++;
            used++;
        }
    if (used < 2) return code;  // taken without bits
    uint64_t next[33] = {};
    uint64_t c = 0;
    for (int l = 1; l <= 32; l++) {
        c = (c + perLength[l - 1]) << 1;
        next[l] = c;
    }
    for (size_t s = 0; s < lengths.size(); s++) {
        if (!lengths[s]) continue;
        code.codes[s] = uint32_t(next[lengths[s]]++);
        code.bits[s] = lengths[s];
    }
    return code;
}

void PutTokens(BitWriter& w, const std::vector<Token>& tokens, const CanonicalCode& code) {
    for (const Token& t : tokens) {
        w.Put(code.codes[t.symbol], code.bits[t.symbol]);
        w.Put(t.extraValue, t.extraBits);
    }
}

// Writes a flag bit (1 = empty), then a 5-bit width, the fewest bits that hold the largest length,
// then each length in that width. Each zero is followed by a 4-bit count of the further zeros
// (0..15) it covers; e.g. 3, 0, 0, 0, 5 writes width 3, then 3, 0, run 2, 5.
void PutPlainLengths(BitWriter& w, const std::vector<uint8_t>& lengths) {
    uint8_t top = lengths.empty() ? 0 : *std::max_element(lengths.begin(), lengths.end());
    if (top == 0) {
        w.Put(1, 1);  // empty code
        return;
    }
    w.Put(0, 1);
    uint32_t width = 0;
    while ((1u << width) <= top) width++;
    w.Put(width, 5);
    for (size_t i = 0; i < lengths.size();) {
        w.Put(lengths[i], width);
        if (lengths[i++] != 0) continue;
        uint32_t run = 0;
        while (run < 15 && i + run < lengths.size() && lengths[i + run] == 0) run++;
        w.Put(run, 4);
        i += run;
    }
}

// A run of two or more equal lengths is one token: A = 32 + length, then B for its count. Counts
// 2..33 take B = count - 2, and longer ones take B = 32 + k with k extra bits, where k =
// floor(log2(count - 33)); e.g. 40 gives 7, so k = 2, B = 34 and extra value 3. The 128 small-code
// lengths, each at most 31 bits, come before the tokens in the plain form.
void PutCodedLengths(BitWriter& w, const std::vector<uint8_t>& lengths, bool runs) {
    if (std::all_of(lengths.begin(), lengths.end(), [](uint8_t l) { return l == 0; })) {
        w.Put(1, 1);
        return;
    }
    w.Put(0, 1);
    // Tokens of the description: a literal length (A < 32) or a run (A = 32 +
    // length, then a run count under code B with extra bits).
    struct RunToken {
        uint32_t a, t = 0, extraBits = 0, extraValue = 0;
    };
    std::vector<RunToken> tokens;
    for (size_t i = 0; i < lengths.size();) {
        size_t run = 1;
        while (runs && i + run < lengths.size() && lengths[i + run] == lengths[i]) run++;
        if (run < 2) {
            tokens.push_back({lengths[i]});
            i++;
            continue;
        }
        RunToken t{32u + lengths[i]};
        if (run <= 33) {
            t.t = uint32_t(run - 2);
        } else {
            uint32_t k = 31 - uint32_t(__builtin_clz(uint32_t(run - 33)));
            t.t = 32 + k;
            t.extraBits = k;
            t.extraValue = uint32_t(run - 33) - (1u << k);
        }
        tokens.push_back(t);
        i += run;
    }
    std::vector<uint64_t> freqA(64, 0), freqB(64, 0);
    for (const RunToken& t : tokens) {
        freqA[t.a]++;
        if (t.a >= 32) freqB[t.t]++;
    }
    std::vector<uint8_t> lenA = HuffmanLengths(freqA, 31), lenB = HuffmanLengths(freqB, 31);
    std::vector<uint8_t> small(lenA);
    small.insert(small.end(), lenB.begin(), lenB.end());
    PutPlainLengths(w, small);  // the 128 small-code lengths, a description of their own
    CanonicalCode codeA = MakeCanonical(lenA), codeB = MakeCanonical(lenB);
    for (const RunToken& t : tokens) {
        w.Put(codeA.codes[t.a], codeA.bits[t.a]);
        if (t.a < 32) continue;
        w.Put(codeB.codes[t.t], codeB.bits[t.t]);
        w.Put(t.extraValue, t.extraBits);
    }
}

EmdFile::EmdFile() { std::memcpy(banner.data(), TB_EMD_BANNER, TB_EMD_BANNER_SIZE); }

namespace {

// Counts every size field and the distances at blockBits each, rounded up to bytes; e.g. two
// blocks at 13 bits make 27 fields, 351 bits, 44 bytes.
uint64_t SizesBytes(const EmdFile& f) {
    return ((uint64_t(f.sizeFields.size()) + TB_DISTANCE_SLOTS) * f.blockBits + 7) / 8;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

}  // namespace

// Block bodies are outside this length, which is why a DrawTable header can leave them empty.
uint32_t EmdFile::HeaderLength() const {
    uint64_t n = blocks.size();
    return uint32_t(TB_EMD_FIXED_HEADER + 8 * n + SizesBytes(*this) + description.size() + gap.size() + 4);
}

std::vector<uint8_t> EmdFile::Bytes() const {
    std::vector<uint8_t> out(banner.begin(), banner.end());
    PutBe32(out, HeaderLength());
    out.push_back(uint8_t(unused >> 8));
    out.push_back(uint8_t(unused));
    out.push_back(uint8_t(blockBits));
    out.push_back(uint8_t(slotCount));
    PutBe32(out, uint32_t(blocks.size()));
    PutBe32(out, tag);
    for (size_t i = 0; i < 2 * blocks.size(); i++) PutBe32(out, i < blockCrcs.size() ? blockCrcs[i] : 0);
    BitWriter s1;
    for (uint32_t v : sizeFields) s1.Put(v, blockBits);
    for (uint32_t d : distances) s1.Put(d, blockBits);
    std::vector<uint8_t> s1Bytes = s1.Finish();
    s1Bytes.resize(size_t(SizesBytes(*this)), 0);
    out.insert(out.end(), s1Bytes.begin(), s1Bytes.end());
    out.insert(out.end(), description.begin(), description.end());
    out.insert(out.end(), gap.begin(), gap.end());
    // The header CRC covers every byte before it, banner included.
    PutBe32(out, TbCrcUpdate(out.data(), uint32_t(out.size()), 0));
    for (const auto& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

namespace {

std::vector<std::vector<Token>> TokenizeBlocks(const std::vector<uint8_t>& data, const CompressOptions& o) {
    const size_t blockSize = size_t(1) << o.blockBits;
    std::vector<std::vector<Token>> all;
    for (size_t at = 0; at < data.size(); at += blockSize)
        all.push_back(Tokenize(data.data() + at, std::min(blockSize, data.size() - at), o.distances, o.minMatch));
    return all;
}

// One frequency table over all blocks gives the file its single code. everySymbol gives each
// symbol a base weight of 1 and each use 1000, so the unused symbols weigh far less than the used
// ones.
std::vector<uint8_t> LengthsOf(const std::vector<std::vector<Token>>& blocks, const CompressOptions& o) {
    std::vector<uint64_t> freq(TB_HUFF_SYMBOLS, o.everySymbol ? 1 : 0);
    for (const auto& tokens : blocks)
        for (const Token& t : tokens) freq[t.symbol] += o.everySymbol ? 1000 : 1;
    return HuffmanLengths(freq, o.maxCodeLength);
}

}  // namespace

std::vector<uint8_t> BlockCodeLengths(const std::vector<uint8_t>& data, const CompressOptions& options) {
    return LengthsOf(TokenizeBlocks(data, options), options);
}

EmdFile Compress(const std::vector<uint8_t>& data, const CompressOptions& o) {
    if (data.empty()) throw std::invalid_argument("empty table");
    const uint32_t blockSize = 1u << o.blockBits;
    const uint32_t fieldMask = blockSize - 1;  // 2^L is written as 0
    auto blockTokens = TokenizeBlocks(data, o);
    std::vector<uint8_t> lengths = LengthsOf(blockTokens, o);
    CanonicalCode code = MakeCanonical(lengths);

    EmdFile f;
    f.blockBits = o.blockBits;
    f.distances = o.distances;
    for (size_t b = 0; b < blockTokens.size(); b++) {
        const uint8_t* raw = data.data() + b * blockSize;
        const uint32_t decoded = uint32_t(std::min<size_t>(blockSize, data.size() - b * blockSize));
        BitWriter w;
        PutTokens(w, blockTokens[b], code);
        std::vector<uint8_t> bytes = w.Finish();
        // A one-symbol code writes no bits, yet each block keeps at least one body byte.
        if (bytes.empty()) bytes.push_back(0);
        // Coding that does not save a byte is replaced by the raw bytes.
        if (o.storeAll || bytes.size() >= decoded) bytes.assign(raw, raw + decoded);
        f.sizeFields.push_back(uint32_t(bytes.size()) & fieldMask);
        // The CRC pair is of the decoded bytes, then of the bytes written.
        f.blockCrcs.push_back(TbCrcUpdate(raw, decoded, 0));
        f.blockCrcs.push_back(TbCrcUpdate(bytes.data(), uint32_t(bytes.size()), 0));
        f.blocks.push_back(std::move(bytes));
    }
    // E.g. 8492 bytes in 8192-byte blocks leave 300 for the last block; an exact multiple leaves
    // 8192, which is masked to 0.
    f.sizeFields.push_back(uint32_t(data.size() - (blockTokens.size() - 1) * blockSize) & fieldMask);
    BitWriter d;
    PutCodedLengths(d, lengths);
    f.description = d.Finish();
    return f;
}

std::vector<uint8_t> CompressToBytes(const std::vector<uint8_t>& data, const CompressOptions& options) {
    return Compress(data, options).Bytes();
}

// Reads the big-endian header length h at bytes 64..67 and writes the CRC of the first h - 4 bytes
// into the header's last four bytes. Lengths under 4 or past the file's end leave the file
// unchanged.
void FixHeaderCrc(std::vector<uint8_t>& file) {
    uint32_t h = (uint32_t(file[64]) << 24) | (uint32_t(file[65]) << 16) | (uint32_t(file[66]) << 8) | file[67];
    if (h < 4 || h > file.size()) return;
    uint32_t crc = TbCrcUpdate(file.data(), h - 4, 0);
    for (int i = 0; i < 4; i++) file[h - 4 + i] = uint8_t(crc >> (24 - 8 * i));
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closes the file even when the write fell short, and reports either failure.
    return std::fclose(f) == 0 && ok;
}

}  // namespace emdtest

namespace emdtest {

// Compresses a full block and the last block of zeros together, so that the
// file's one block code covers the symbols of both, and gives every full
// block of the file the fields of the first.
DrawTable PlanDrawTable(uint64_t decodedBytes) {
    // Ceiling division; e.g. 20000 bytes make 3 blocks, the last of 20000 - 16384 = 3616.
    const uint32_t blockCount = uint32_t((decodedBytes + TB_BLOCK_SIZE - 1) / TB_BLOCK_SIZE);
    const uint32_t lastDecoded = uint32_t(decodedBytes - uint64_t(blockCount - 1) * TB_BLOCK_SIZE);
    CompressOptions options;
    options.blockBits = 13;  // the engine's 8192-byte blocks
    DrawTable t;
    // With one block the sample is only the last block, so front and back are the same block.
    t.header = Compress(std::vector<uint8_t>((blockCount > 1 ? TB_BLOCK_SIZE : 0) + lastDecoded, 0), options);
    EmdFile& h = t.header;
    const size_t last = h.blocks.size() - 1;
    t.fullBlock = h.blocks.front();
    t.lastBlock = h.blocks.back();
    const uint32_t fullSize = h.sizeFields.front(), lastSize = h.sizeFields[last], lastField = h.sizeFields.back();
    const uint32_t fullCrcs[2] = {h.blockCrcs[0], h.blockCrcs[1]};
    const uint32_t lastCrcs[2] = {h.blockCrcs[2 * last], h.blockCrcs[2 * last + 1]};
    // From here only the number of blocks counts: bodies stay empty while fields and CRCs repeat
    // the sample's full block for all but the last.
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

// The header holds no bodies, so the full body follows once per block but the last, then the last
// body.
std::vector<uint8_t> DrawTableBytes(const DrawTable& t) {
    std::vector<uint8_t> file = t.header.Bytes();
    file.reserve(size_t(t.fileSize));
    for (size_t b = 0; b + 1 < t.header.blocks.size(); ++b)
        file.insert(file.end(), t.fullBlock.begin(), t.fullBlock.end());
    file.insert(file.end(), t.lastBlock.begin(), t.lastBlock.end());
    return file;
}

}  // namespace emdtest
