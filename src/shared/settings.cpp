// The run's settings with their defaults, and the fix-ups once they are read.
// Only the command line and settle_settings change them; everything else reads them.
#include "shared/settings.h"

int16_t RESO = 256;
int16_t DYNAMIC_RANGE = 50;
int32_t VRES = 0;
int16_t PAUSE = 0;
int16_t HI_RES = 0;
int16_t ENH_TIME = 0;

void reset_settings()
{
    RESO = 256;
    DYNAMIC_RANGE = 50;
    VRES = 0;
    PAUSE = 0;
    HI_RES = 0;
    ENH_TIME = 0;
}

void settle_settings()
{
    if (VRES == 0)
        VRES = HI_RES ? 400 : 200;
    if (HI_RES)
        RESO = int16_t(RESO * 2);
}

int16_t band_reso()
{
    return HI_RES ? int16_t(RESO / 2) : RESO;
}
