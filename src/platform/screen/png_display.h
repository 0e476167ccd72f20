// What the PNG display takes besides the screen: the stamp written into the
// picture, and standard output as the picture's file.
#pragma once
#include "platform/screen/png_file.h"

#include <vector>

// The tEXt chunks of the next picture that this thread's PNG display writes.
void set_png_stamp(const std::vector<PngText> &texts);

// Whether QUENTAR_DISPLAY names a PNG file that is standard output
// ("png:-", "png:/dev/stdout" or the file that standard output is). When it
// does, standard output is kept for the picture, and every text that would
// go there goes to standard error from here on. Called first in main.
bool png_claim_standard_output();
