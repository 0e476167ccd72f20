// A second, separately written account of the picture quentar draws: from a
// sound file's bytes and the settings, the 640 x 480 screen of colour indices.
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

// The characters of TEXT as a caption shows them, one glyph each: the code
// point of every valid UTF-8 sequence, and -1 for every byte that begins none.
std::vector<int32_t> model_characters(const std::string &text);

// What valid SWITCHES ("/W", "/T", "/R30", ...) leave a run with; false at
// a switch the model does not know.
bool model_settings(const std::vector<std::string> &switches, ModelSettings &settings);

// The 16 colours of the palette as red, green and blue, 0 to 255.
extern const uint8_t MODEL_PALETTE[16][3];

// How a file is read, told by its content.
enum class ModelReader {
    UNRECOGNISED, // "Unrecognized file format"
    CLASSIC,      // a voice file whose every byte from the first sample on is a sample
    BLOCKS,       // a voice file read block by block into the 8-bit stream
    SNDFILE,      // decoded by libsndfile into the 8-bit stream
    NO_SNDFILE,   // a file only libsndfile could tell, in a model built without it
};

// A sound as the layout sees it: BYTES from DATA_OFF on are its samples,
// and behind them the frames find PAD, as often as they reach.
struct ModelSound {
    ModelReader reader = ModelReader::UNRECOGNISED;
    std::vector<uint8_t> bytes; // CLASSIC: the whole file; else the 8-bit stream
    int64_t data_off = 0;       // the first sample: 32 or 40 for CLASSIC, else 0
    int64_t length = 0;         // the length the layout counts: the file's bytes, or the stream's samples
    int64_t rate = 0;           // in Hz; 1 and up for a sound that is drawn
    uint8_t pad = 128;          // CLASSIC: the file's last byte; else the last sample (128 when none)
    bool drawn() const { return reader == ModelReader::CLASSIC || reader == ModelReader::BLOCKS ||
                                reader == ModelReader::SNDFILE; }
};

// How quentar reads FILE, the whole file's bytes.
ModelSound model_sound(const std::vector<uint8_t> &file);

// The 8-bit sample of one frame of CHANNELS 16-bit samples whose sum is SUM:
// the sum averaged with rounding, then shifted to unsigned and clamped.
uint8_t model_mix(int64_t sum, int channels);
// The 16-bit value of an A-law and of a u-law code (G.711).
int16_t model_alaw(uint8_t code);
int16_t model_ulaw(uint8_t code);

// The expected screen, row by row, of a drawn SOUND (empty for any other):
// NAME is the file name as the upper caption shows it before shortening.
std::vector<uint8_t> model_picture(const ModelSound &sound, const std::string &name, const ModelSettings &settings);
// The same screen, but its plotted rows show the columns FIRST to FIRST +
// 639 of the picture as the steps would draw it on a screen that goes on
// to the right without end (every other pixel as model_picture has it).
std::vector<uint8_t> model_view(const ModelSound &sound, const std::string &name, const ModelSettings &settings,
                                int64_t first);
// The largest FIRST that still shows a drawn column at the right edge; 0
// when every drawn column fits the screen.
int64_t model_last_first(const ModelSound &sound, const ModelSettings &settings);
// The window's title for the view from FIRST with the pointer at screen
// pixel (X, Y); POINTED false: the pointer is elsewhere. A sound wider than
// the screen has its view and length in the title from the first screen on.
std::string model_title(const ModelSound &sound, const std::string &name, const ModelSettings &settings,
                        int64_t first, bool pointed, int x, int y);

// The same four from the whole FILE's bytes, read by model_sound.
std::vector<uint8_t> model_picture(const std::vector<uint8_t> &file, const std::string &name,
                                   const ModelSettings &settings);
std::vector<uint8_t> model_view(const std::vector<uint8_t> &file, const std::string &name,
                                const ModelSettings &settings, int64_t first);
int64_t model_last_first(const std::vector<uint8_t> &file, const ModelSettings &settings);
std::string model_title(const std::vector<uint8_t> &file, const std::string &name, const ModelSettings &settings,
                        int64_t first, bool pointed, int x, int y);

// The sound that holds just samples A to B - 1 of SOUND's 8-bit stream, at
// its rate, padded with its last sample (128 when it has none).
ModelSound model_span(const ModelSound &sound, int64_t a, int64_t b);

// The plotted values of every column that the steps draw on a screen that
// goes on to the right without end, from the first drawn column on: one
// vector a column, the values of rows 3 to VRES - 1, the lowest first.
std::vector<std::vector<uint8_t>> model_unbounded_values(const ModelSound &sound, const ModelSettings &settings);
// The plotted values of the whole view, as the NPY file holds them: row i
// (plotted row 3 + i) after row, each the view's columns left to right.
// When every drawn column fits the screen, the classic first screen's.
std::vector<std::vector<uint8_t>> model_whole_values(const ModelSound &sound, const ModelSettings &settings);
// The same for the classic picture: its drawn columns of the first screen.
std::vector<std::vector<uint8_t>> model_classic_values(const ModelSound &sound, const ModelSettings &settings);
// The whole view's screen: each of the 640 - x_first screen columns the
// greatest value, row by row, of the block of unbounded columns it covers;
// the length in the lower caption the whole sound's. A sound whose drawn
// columns fit the screen: model_picture.
std::vector<uint8_t> model_whole(const ModelSound &sound, const std::string &name, const ModelSettings &settings);

// The window's title in the whole view with the pointer at screen pixel
// (X, Y) (POINTED false: elsewhere): the seconds of the sound and, over a
// plotted column and row, the time of the first unbounded column that the
// column covers and the row's frequency.
std::string model_whole_title(const ModelSound &sound, const std::string &name, const ModelSettings &settings,
                              bool pointed, int x, int y);
// The detail view's first column after a click on screen column X of the
// whole view: the first unbounded column X covers at column 320, within
// the view's limits.
int64_t model_clicked_first(const ModelSound &sound, const ModelSettings &settings, int x);

// The spectrum of the N samples at FRAME (N a power of two, 2 to 2048): N/2
// intensities, every float store rounded as quentar's own FFT rounds it.
std::vector<uint8_t> model_spectrum(const uint8_t *frame, int n);
