// The picture's stamp, one "name: value" line each, the caption last. It
// goes into an iTXt chunk, which is UTF-8: in the caption a control
// character (C0, DEL, C1) and a byte that is not part of valid UTF-8 are
// written as \xNN, each of its bytes so, and "\" as "\\":
//   switches: /M /R50 /V200        the band, the range, the rows, then /T or /H
//   view: whole                    only for the whole view
//   view: readable --range 80      only for the readable view, with its options
//   span: 8000 to 16000            only for a span: its first sample and the one after its last
//   rate: 8000                     the sound's rate in Hz
//   samples: 12345                 its 8-bit samples, all of them
//   xxh3-128: <32 hex digits>      of the samples that the picture reads (all of the span's for the whole view,
//                                  the bytes of their doubles for the readable view)
//   caption: samples/hello.voc     the upper caption as drawn
#include "display/picture_stamp.h"

#include "display/layout.h"
#include "display/screen_setup.h"
#include "platform/screen/text_glyphs.h"
#include "sound/sound_digest.h"

#include <algorithm>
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

// TEXT as valid UTF-8 without control characters: those and the bytes
// that begin no valid sequence as \xNN, and "\" as "\\".
std::string escaped(const char *text)
{
    std::string out;
    int32_t code;
    for (int length; (length = utf8_character(text, code)) > 0; text += length) {
        if (code == '\\') {
            out += "\\\\";
        } else if (code < 0x20 || (code >= 0x7f && code < 0xa0)) { // not valid (-1), or a control character
            for (int i = 0; i < length; i++) {
                char hex[5];
                snprintf(hex, sizeof hex, "\\x%02x", unsigned((unsigned char)text[i]));
                out += hex;
            }
        } else {
            out.append(text, size_t(length));
        }
    }
    return out;
}

// The readable view and its options, as the stamp names them.
std::string readable_line(const ReadableOptions &options)
{
    std::string line = "view: readable";
    if (options.fmax)
        line += " --fmax " + std::to_string(options.fmax);
    if (options.log)
        line += " --log";
    line += " --range " + std::to_string(options.range);
    if (options.dbfs)
        line += " --dbfs";
    return line + "\n";
}

} // namespace

PictureStamp picture_stamp(const Sound &sound, SoundCursor &cursor, const Settings &settings, const char *file_name, const Layout &layout,
                           bool whole, bool spanned, int threads, const std::string &digest)
{
    char caption[CAPTION_BYTES];
    upper_caption(caption, file_name);
    char numbers[96];
    snprintf(numbers, sizeof numbers, "rate: %" PRId32 "\nsamples: %" PRId64 "\n", sound.rate,
             sample_count(sound));
    std::string view = whole && !layout.readable.on ? "view: whole\n" : "";
    if (layout.readable.on)
        view = readable_line(layout.readable);
    if (spanned) {
        char span[64];
        snprintf(span, sizeof span, "span: %" PRId64 " to %" PRId64 "\n", layout.span.first,
                 layout.span.first + layout.span.count);
        view += span;
    }
    int64_t read = whole || layout.readable.on ? layout.span.count : std::min(layout.span.count, PICTURE_SAMPLES);
    read = std::min(read, std::max<int64_t>(0, sample_count(sound) - layout.span.first));
    PictureStamp stamp;
    stamp.software = "quentar " QUENTAR_VERSION;
    stamp.source = "switches: " + switches_text(settings) + "\n" + view + numbers +
                   "xxh3-128: " + (!digest.empty()        ? digest
                                   : layout.readable.on ? readable_digest(sound, readable_plan(sound.rate, layout.span, band_reso(settings), layout.readable))
                                                        : sound_digest(sound, cursor, layout.span.first, read, threads)) +
                   "\ncaption: " + escaped(caption);
    return stamp;
}

std::vector<PngText> stamp_texts(const PictureStamp &stamp)
{
    std::vector<PngText> texts = {{"Software", stamp.software}, {"Source", stamp.source}};
    texts[1].utf8 = true;
    return texts;
}
