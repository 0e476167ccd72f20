// The fix-ups of the run's settings once every switch is read, and the band
// they stand for.
#include "shared/settings.h"

void settle_settings(Settings &settings)
{
    if (settings.settled)
        return;
    settings.settled = true;
    if (settings.VRES == 0)
        settings.VRES = settings.HI_RES ? 400 : 200;
    if (settings.HI_RES)
        settings.RESO = int16_t(settings.RESO * 2);
}

int16_t band_reso(const Settings &settings)
{
    return settings.HI_RES ? int16_t(settings.RESO / 2) : settings.RESO;
}
