// The plotted values as an NPY file (format 1.0), the array format that
// numpy's np.load reads: a short text header, then the raw bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "display/whole_view.h"

// VALUES as an array of unsigned bytes of shape (rows, columns) in C order:
// row i is plotted row FIRST_PLOTTED_ROW + i, the lowest first, and the
// columns are the view's, left to right.
std::vector<uint8_t> npy_bytes(const ViewValues &values);
// The header that npy_bytes writes for an array of shape (ROWS, COLUMNS):
// the magic string, the version, the header's length and the dict.
std::string npy_header(size_t rows, size_t columns);
// Whether the LENGTH bytes at BYTES are an NPY file as npy_bytes writes one
// of shape (ROWS, COLUMNS): its header byte for byte (magic, version,
// dtype, order, shape), then exactly the data that shape holds.
bool npy_of_shape(const uint8_t *bytes, size_t length, size_t rows, size_t columns);
// The readable view's levels in dB as little-endian 32-bit floats of shape
// (400, 512) in C order: row 0 the lowest, the columns left to right.
std::vector<uint8_t> npy_level_bytes(const ReadableLevels &levels);
// The header that npy_level_bytes writes.
std::string npy_level_header();
