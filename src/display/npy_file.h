// The plotted values as an NPY file (format 1.0), the array format that
// numpy's np.load reads: a short text header, then the raw bytes.
#pragma once
#include <cstdint>
#include <vector>

#include "display/whole_view.h"

// VALUES as an array of unsigned bytes of shape (rows, columns) in C order:
// row i is plotted row FIRST_PLOTTED_ROW + i, the lowest first, and the
// columns are the view's, left to right.
std::vector<uint8_t> npy_bytes(const ViewValues &values);
