// The run's settings with their defaults.
// Only the command line and main change them; everything else reads them.
#include "control/settings.h"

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
