// The tEXt chunks of a PNG file read back from its bytes (no libpng): what
// --skip-existing compares a picture's stamp with.
#pragma once
#include "platform/screen/png_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The tEXt chunks before the first IDAT of the SIZE bytes at BYTES, in
// their order; false when the bytes are no PNG file up to there.
bool png_texts(const uint8_t *bytes, size_t size, std::vector<PngText> &texts);
