// The run's settings: what the command line chose, read by every stage.
// Filled while the arguments are read, settled once, then handed on as const.
#pragma once
#include <cstdint>

struct Settings {
    int16_t RESO = 256;         // frame size in samples: 128, 256, 512 (doubled in hi-res mode)
    int16_t DYNAMIC_RANGE = 50; // dynamic range of the shade scale, 0 to 100
    int32_t VRES = 0;           // plotted rows, 100 to 400; 0 until given or defaulted
    int16_t PAUSE = 0;          // show the settings page before plotting
    int16_t HI_RES = 0;         // hi-res mode: frames twice as long, beginning twice as often
    int16_t ENH_TIME = 0;       // enhanced time resolution: columns twice as dense
    bool settled = false;       // settle_settings has run: RESO is the frame, no longer the band
};

// Once, when every switch is read: the row count's default (200, or 400 in
// hi-res mode) where none was given, and the doubled frame of hi-res mode.
// Settings already settled stay as they are: the frame is never doubled twice.
void settle_settings(Settings &settings);

// The band that the switches chose, 128, 256 or 512, once settled.
int16_t band_reso(const Settings &settings);
