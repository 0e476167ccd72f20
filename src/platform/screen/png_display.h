// What the PNG display takes besides the screen: standard output as the
// picture's file.
#pragma once

// Whether SETTING (QUENTAR_DISPLAY's value) names a PNG file that is
// standard output ("png:-", "png:/dev/stdout" or the file that standard
// output is). When it does, standard output is kept for the picture, and
// every text that would go there goes to standard error from here on; the
// PNG display is then opened with png_to_standard_output. Called first in main.
bool png_claim_standard_output(const char *setting);
