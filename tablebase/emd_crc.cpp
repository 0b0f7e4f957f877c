// CRC of the compressed-file header: reflected CRC-32 over 0xEDB88320,
// started from 0 and not complemented at the end. The table is built with
// the bit test inverted against the common CRC-32 table (it equals that
// table read at index i ^ 255); table files are written with this CRC.
#include <cstdint>

#include "tablebase/emd.h"

uint32_t tbCrcTable[256];
bool tbCrcTableBuilt = false;

void InitTbCrcTable() {
    if (tbCrcTableBuilt) return;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) : ((c >> 1) ^ 0xEDB88320u);
        tbCrcTable[i] = c;
    }
    tbCrcTableBuilt = true;
}

uint32_t TbCrcUpdate(const uint8_t* data, uint32_t length, uint32_t crc) {
    InitTbCrcTable();
    const uint32_t* t = tbCrcTable;
    while (length >= 16) {
        for (int k = 0; k < 16; k++) crc = (crc >> 8) ^ t[(crc ^ data[k]) & 255];
        data += 16;
        length -= 16;
    }
    while (length--) crc = (crc >> 8) ^ t[(crc ^ *data++) & 255];
    return crc;
}
