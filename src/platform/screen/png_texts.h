// The text chunks of a PNG file read back from its bytes (no libpng), and
// whether the file is whole: what --skip-existing compares a picture's stamp with.
#pragma once
#include "platform/screen/png_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The tEXt chunks and the uncompressed iTXt chunks (with no language) of
// the SIZE bytes at BYTES, in their order. False, with no text, unless the
// bytes are one whole PNG file: the signature, then chunks each with its
// right CRC, IHDR first, the IDAT chunks one after another and together
// one zlib stream of exactly the image's rows (not interlaced), IEND last,
// and no byte after it.
bool png_texts(const uint8_t *bytes, size_t size, std::vector<PngText> &texts);
