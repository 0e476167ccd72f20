// The picture's stamp, one "name: value" line each, the caption last since
// it may hold any byte but NUL (a newline of a file name included):
//   switches: /M /R50 /V200        the band, the range, the rows, then /T or /H
//   rate: 8000                     the sound's rate in Hz
//   samples: 12345                 its 8-bit samples, all of them
//   xxh3-128: <32 hex digits>      of the samples that the picture reads
//   caption: samples/hello.voc     the upper caption as drawn
#include "display/picture_stamp.h"

#include "display/layout.h"
#include "display/screen_setup.h"
#include "sound/sound_digest.h"

#include <cinttypes>
#include <cstdio>

namespace {

// The switches as the run took them, after their defaults.
std::string switches_text(const Settings &settings)
{
    int16_t band = band_reso(settings);
    char text[64];
    snprintf(text, sizeof text, "/%c /R%d /V%d%s%s", band == 128 ? 'W' : band == 256 ? 'M' : 'N',
             int(settings.DYNAMIC_RANGE), int(settings.VRES), settings.ENH_TIME ? " /T" : "",
             settings.HI_RES ? " /H" : "");
    return text;
}

} // namespace

PictureStamp picture_stamp(const Sound &sound, const Settings &settings, const char *file_name)
{
    char caption[CAPTION_BYTES];
    upper_caption(caption, file_name);
    char numbers[96];
    snprintf(numbers, sizeof numbers, "rate: %" PRId32 "\nsamples: %" PRId64 "\n", sound.rate,
             sound.file_len - sound.data_off);
    PictureStamp stamp;
    stamp.software = "quentar " QUENTAR_VERSION;
    stamp.source = "switches: " + switches_text(settings) + "\n" + numbers + "xxh3-128: " + sound_digest(sound) +
                   "\ncaption: " + caption;
    return stamp;
}
