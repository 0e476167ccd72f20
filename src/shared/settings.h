// The run's settings: what the command line chose, read by every stage.
// Written only while the arguments are read and by settle_settings.
#pragma once
#include <cstdint>

extern int16_t RESO;          // frame size in samples: 128, 256, 512 (doubled in hi-res mode)
extern int16_t DYNAMIC_RANGE; // dynamic range of the shade scale, 0 to 100
extern int32_t VRES;          // plotted rows, 100 to 400; 0 until given or defaulted
extern int16_t PAUSE;         // show the settings page before plotting
extern int16_t HI_RES;        // hi-res mode: frames twice as long, beginning twice as often
extern int16_t ENH_TIME;      // enhanced time resolution: columns twice as dense

// Puts every setting back to its value before any switch is read.
void reset_settings();

// Once, when every switch is read: the row count's default (200, or 400 in
// hi-res mode) where none was given, and the doubled frame of hi-res mode.
void settle_settings();

// The band that the switches chose, 128, 256 or 512, once settled.
int16_t band_reso();
