// Compressed table files (".emd", the DATACOMP block format): the header
// reader that builds a file's block index, the header CRC, the bit reader,
// the canonical Huffman tables, and the block decoder that the block cache
// uses to fill one 8192-byte block at a time.
//
// Every operation here returns a u32 code: 0 for success, otherwise
// site * 256 + kind, where kind is one of the TB_ERR_* values below and the
// site tells which check failed. Callers pick their message by the kind
// (code & 255) and print the whole number where they have none.
//
// Memory: a cTbBlockIndex and a cTbDecoder are single malloc'ed blocks.
// Release them with FreeTbBlockIndex / FreeDecoderContext (plain free()
// does the same).
#pragma once

#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Error kinds (code & 255)
// ---------------------------------------------------------------------------
inline constexpr uint32_t TB_ERR_READ = 2;      // a read or seek failed, or the banner differs
inline constexpr uint32_t TB_ERR_MEMORY = 5;    // an allocation failed
inline constexpr uint32_t TB_ERR_CORRUPT = 6;   // the contents break the format
inline constexpr uint32_t TB_ERR_ARGUMENT = 7;  // null pointer, dead context, block or length out of range

inline constexpr uint32_t TbErrorCode(uint32_t site, uint32_t kind) { return site * 256 + kind; }
inline constexpr uint32_t TbErrorKind(uint32_t code) { return code & 255; }
inline constexpr uint32_t TbErrorSite(uint32_t code) { return code >> 8; }

// ---------------------------------------------------------------------------
// Format constants
// ---------------------------------------------------------------------------
inline constexpr uint32_t TB_EMD_BANNER_SIZE = 64;
extern const uint8_t TB_EMD_BANNER[TB_EMD_BANNER_SIZE];  // first 64 bytes of every file
inline constexpr uint32_t TB_EMD_FIXED_HEADER = 80;      // banner + the fixed fields
inline constexpr uint32_t TB_EMD_MIN_HEADER = 84;        // fixed fields + header CRC
inline constexpr uint32_t TB_EMD_FORMAT_TAG = 0x004001F5;
inline constexpr uint32_t TB_EMD_MAX_BLOCK_BITS = 16;    // L, log2 of the block size
inline constexpr uint32_t TB_DISTANCE_SLOTS = 24;
inline constexpr int32_t TB_HUFF_SYMBOLS = 1024;         // 256 literals + 24 slots * 32 length codes
inline constexpr int32_t TB_HUFF_ROOT_BITS = 13;         // first-level bits of the block code
inline constexpr int32_t TB_HUFF_TABLE_SIZE = (1 << TB_HUFF_ROOT_BITS) + 2 * TB_HUFF_SYMBOLS;  // 10240
inline constexpr int32_t TB_HUFF_MAX_LENGTH = 31;
inline constexpr uint32_t TB_DECODER_MAGIC = 0x79A3F29D;
// The output area of one block must reach this many bytes past its decoded size:
// matches of up to 16 bytes are written whole.
inline constexpr uint32_t TB_DECODER_SLACK = 15;

// Site numbers of the checks this code adds to the format's own table.
inline constexpr uint32_t TB_SITE_CODE_TOO_LONG = 440;     // ReadCodeLengths: a plain length above 31
inline constexpr uint32_t TB_SITE_BLOCK_COUNT = 700;       // header: N = 0, or the sizes area passes H - 4
inline constexpr uint32_t TB_SITE_HEADER_OVERRUN = 772;    // header: S2 runs past the header's last byte
inline constexpr uint32_t TB_SITE_ZERO_DISTANCE = 775;     // header: a slot the code can use has distance 0
inline constexpr uint32_t TB_SITE_OFFSET_RANGE = 781;      // header: the blocks end beyond 4 GB
inline constexpr uint32_t TB_SITE_BLOCK_TOO_BIG = 852;     // DecoderReadBlock: more bytes than the input buffer
inline constexpr uint32_t TB_SITE_BAD_SOURCE = 893;        // DecoderFinishBlock: a match reached before the block

// ---------------------------------------------------------------------------
// Bit reader
// ---------------------------------------------------------------------------
// Reads a stream byte after byte, each byte from its most significant bit.
// After every take at least 17 bits are buffered, so a table lookup may peek
// at the top of bitBuffer. Bytes at or past `end` are never loaded; they read
// as zero bits and set `overrun`.
struct cTbBitReader {
    uint32_t bitBuffer;  // next bits of the stream, the first in bit 31
    int32_t bitCount;    // valid bits in bitBuffer minus 16
    const uint8_t* next; // next byte not yet loaded (never past end)
    const uint8_t* end;  // one past the last byte that may be loaded
    uint32_t overrun;    // non-zero once bytes past end were asked for
};

// Starts a stream at `begin`; bytes from `end` on read as zero.
void TbBitReaderStart(cTbBitReader* reader, const uint8_t* begin, const uint8_t* end);
// Takes n bits (0..16), the first of them most significant.
uint32_t TbTakeBits(cTbBitReader* reader, uint32_t n);
// Takes n bits (0..32); fields wider than 16 bits go as 16 and the rest.
uint32_t TbTakeWideBits(cTbBitReader* reader, uint32_t n);

// ---------------------------------------------------------------------------
// Block index of one compressed file
// ---------------------------------------------------------------------------
struct cTbBlockIndex {
    int16_t decodeTable[TB_HUFF_TABLE_SIZE];  // 8192 first-level entries, then 2048 tree entries
    int32_t distances[TB_DISTANCE_SLOTS];     // match distances of the slots, negated
    uint32_t* blockOffsets;                   // [blockCount + 1] file offsets; the last is the end
    uint32_t blockSize;                       // 2^L, decoded size of every block but the last
    uint32_t lastBlockSize;                   // decoded size of the last block
    uint32_t blockCount;                      // N, at least 1
    uint32_t headerCrc;                       // the header's CRC: it covers every block's CRC
};

// Reads and checks the header of an open file (binary mode, at its first
// byte) and builds its block index. On success *out is the new index and the
// file stands just after the header; on failure *out is null and nothing
// stays allocated.
uint32_t ReadCompressedHeader(cTbBlockIndex** out, FILE* file);
void FreeTbBlockIndex(cTbBlockIndex* index);
// Reads only what tells one file's content from another's: the block count
// and the CRC stored at the end of the header (which covers every block's
// CRC), a few bytes at known places, as a whole header read would find them
// (index->headerCrc, index->blockCount). Checks the banner and that the
// header's length leaves room for its CRC; nothing is allocated and the CRC
// itself is not computed. The file's position is left anywhere.
uint32_t ReadCompressedKey(FILE* file, uint32_t* headerCrc, uint32_t* blockCount);

// Decoded bytes of the whole table, (N - 1) * blockSize + lastBlockSize, in 64 bits.
uint64_t TbDecodedLength(const cTbBlockIndex* index);
// Entries of the table: the decoded length for one-byte entries; for two-byte
// entries (N - 1) * (blockSize / 2) + lastBlockSize / 2. 64-bit, never wraps.
uint64_t TbCompressedEntryCount(const cTbBlockIndex* index, bool twoByteEntries);

// ---------------------------------------------------------------------------
// Header CRC (reflected, polynomial 0xEDB88320, started from 0, no final XOR)
// ---------------------------------------------------------------------------
extern uint32_t tbCrcTable[256];
extern bool tbCrcTableBuilt;
void InitTbCrcTable();
uint32_t TbCrcUpdate(const uint8_t* data, uint32_t length, uint32_t crc);

// ---------------------------------------------------------------------------
// Huffman description and decode tables
// ---------------------------------------------------------------------------
// Reads `count` code lengths (0..31) into lengths[] and leaves the reader
// after the last bit it used.
uint32_t ReadCodeLengths(cTbBitReader* reader, uint8_t* lengths, int32_t count);
// Fills table (2^bits + 2 * count entries) for the canonical code of these
// lengths. An entry >= 0 of the first level is symbol * 32 + length; a
// negative entry -p leads to the pair at p, p + 1 (taken on bit 0, bit 1),
// whose entries are plain symbols (>= 0) or further pairs (< 0).
uint32_t BuildHuffmanTable(int16_t* table, const uint8_t* lengths, int32_t count, int32_t bits);
// Decodes one symbol with a table built for `bits` first-level bits.
uint32_t TbDecodeSymbol(cTbBitReader* reader, const int16_t* table, int32_t bits);

// ---------------------------------------------------------------------------
// Block decoder
// ---------------------------------------------------------------------------
// One allocation: these fields followed by the input buffer of `capacity` bytes.
struct cTbDecoder {
    uint8_t* outBuf;            // output area of the current block (caller's)
    uint32_t decodedSize;       // decoded size of the current block
    uint8_t* inBuf;             // input buffer, right behind the fields
    uint32_t compressedSize;    // compressed size of the current block
    uint8_t* outPos;            // next output byte
    const uint8_t* matchSource; // source of the match being copied when decoding stopped
    uint32_t pendingLength;     // bytes of that match still to copy; 0 for none
    cTbBitReader reader;        // over the block's compressed bytes
    uint32_t magic;             // TB_DECODER_MAGIC while the context is live
    uint32_t capacity;          // bytes of the input buffer
    uint32_t badSource;         // non-zero: a match reached before the output area
};

// Allocates a context with an input buffer of `capacity` bytes; *out is
// cleared first and set on success.
uint32_t CreateDecoderContext(cTbDecoder** out, uint32_t capacity);
void FreeDecoderContext(cTbDecoder* ctx);
// Points the context at an output area (at least the block's decoded size
// plus TB_DECODER_SLACK bytes) and makes it live.
uint32_t DecoderInit(cTbDecoder* ctx, uint8_t* outBuf);
// Reads block `block` of the file described by `index`; a stored block is
// complete after this call. Seeks are 64-bit.
uint32_t DecoderReadBlock(cTbDecoder* ctx, const cTbBlockIndex* index, FILE* file, uint32_t block);
// Decodes the block read last until `length` bytes are out (the cache passes
// ctx->decodedSize) and checks the result.
uint32_t DecoderFinishBlock(cTbDecoder* ctx, const cTbBlockIndex* index, uint32_t length);
// The decoding loop: writes from ctx->outPos until it reaches `end`.
void DecodeLzBlock(const cTbBlockIndex* index, cTbDecoder* ctx, uint8_t* end);

// The decoder context of the engine, recreated at every tablebase set-up once
// any compressed file has been seen.
extern cTbDecoder* tbDecoder;
