// A second, separately written account of the picture quentar draws: from a
// voice file's bytes and the settings, the 640 x 480 screen of colour indices.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int MODEL_WIDTH = 640;
constexpr int MODEL_HEIGHT = 480;

// The settings as the run ends up with them (before the hi-res doubling).
struct ModelSettings {
    int band_reso = 256;    // frame size of the band: 128 /W, 256 /M, 512 /N
    bool enh_time = false;  // /T
    bool hi_res = false;    // /H
    int dynamic_range = 50; // /R, 0 to 100
    int vres = 0;           // /V, 100 to 400; 0 for the default
    int max_steps = -1;     // analysis steps drawn before Esc stops the plot; -1: all
};

// The 16 colours of the palette as red, green and blue, 0 to 255.
extern const uint8_t MODEL_PALETTE[16][3];

// The expected screen, row by row: FILE is the whole voice file, NAME the file
// name as the upper caption shows it before shortening.
std::vector<uint8_t> model_picture(const std::vector<uint8_t> &file, const std::string &name,
                                   const ModelSettings &settings);
