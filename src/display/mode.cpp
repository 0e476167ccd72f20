// The numbers that follow from the mode, in one place: columns per step,
// the step, the time shifts, the column length and the plot's base row.
#include "display/mode.h"

#include "display/layout.h"

Mode plan_mode(const Settings &settings)
{
    Mode mode;
    mode.step = int16_t(settings.RESO / 2);
    // The HI_RES test comes last: it decides when both are somehow set.
    mode.cols = int16_t(settings.RESO / 128);
    if (settings.ENH_TIME)
        mode.cols = int16_t(settings.RESO / 64);
    if (settings.HI_RES)
        mode.cols = int16_t(settings.RESO / 256);
    if (mode.cols == 0)
        mode.cols = 1;
    // In hi-res mode pos counts quarter samples: 7 places is 32 samples.
    mode.x_shift = settings.ENH_TIME ? 5 : settings.HI_RES ? 7 : 6;
    mode.column_shift = settings.ENH_TIME || settings.HI_RES ? DENSE_COLUMN_SAMPLES_SHIFT : COLUMN_SAMPLES_SHIFT;
    mode.m = int16_t(settings.VRES * 128 / 100);
    mode.base_y = int16_t((SCREEN_Y + settings.VRES) / 2);
    return mode;
}
