// NPY 1.0: "\x93NUMPY", the version 1 0, the header's length as 2 bytes
// little-endian, the header (a Python dict literal padded with blanks and a
// newline so that the data begins at a multiple of 64 bytes), the data.
#include "display/npy_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The header of an array of DESCR of shape (ROWS, COLUMNS).
std::string npy_header_of(const char *descr, size_t rows, size_t columns)
{
    char dict[128];
    snprintf(dict, sizeof dict, "{'descr': '%s', 'fortran_order': False, 'shape': (%zu, %zu), }", descr, rows,
             columns);
    const size_t PREAMBLE = 10; // the magic string, the version and the header's length
    std::string header = dict;
    header.append((64 - (PREAMBLE + header.size() + 1) % 64) % 64, ' ');
    header += '\n';
    return std::string("\x93NUMPY\x01", 7) + '\0' + char(header.size() & 0xff) + char(header.size() >> 8) + header;
}

} // namespace

std::string npy_header(size_t rows, size_t columns)
{
    return npy_header_of("|u1", rows, columns);
}

std::vector<uint8_t> npy_bytes(const ViewValues &values)
{
    const size_t rows = size_t(values.rows), columns = size_t(values.columns);
    std::string head = npy_header(rows, columns);
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.reserve(head.size() + rows * columns);
    // The values are kept column after column; the file holds row after row.
    for (size_t i = 0; i < rows; i++)
        for (size_t t = 0; t < columns; t++)
            bytes.push_back(values.values[t * rows + i]);
    return bytes;
}

bool npy_of_shape(const uint8_t *bytes, size_t length, size_t rows, size_t columns)
{
    std::string head = npy_header(rows, columns);
    return length >= head.size() && length - head.size() == rows * columns &&
           head.compare(0, head.size(), reinterpret_cast<const char *>(bytes), head.size()) == 0;
}

std::vector<uint8_t> npy_level_bytes(const ReadableLevels &levels)
{
    std::string head = npy_level_header();
    std::vector<uint8_t> bytes(head.begin(), head.end());
    for (size_t r = 0; r < READABLE_ROWS; r++) // row by row, the powers being kept column by column
        for (size_t c = 0; c < READABLE_COLUMNS; c++) {
            float f = float(10 * std::log10(levels.power[c * READABLE_ROWS + r]));
            uint32_t bits;
            memcpy(&bits, &f, sizeof bits);
            for (int i = 0; i < 4; i++)
                bytes.push_back(uint8_t(bits >> (8 * i)));
        }
    return bytes;
}

std::string npy_level_header()
{
    return npy_header_of("<f4", READABLE_ROWS, READABLE_COLUMNS);
}
