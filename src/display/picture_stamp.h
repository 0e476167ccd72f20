// The stamp that every picture carries: the program and its version, and
// what the picture was drawn from, so that the same stamp means the same PNG.
#pragma once
#include "display/screen_setup.h"
#include "platform/screen/png_file.h"
#include "shared/settings.h"
#include "sound/sound.h"

#include <string>
#include <vector>

struct PictureStamp {
    std::string software; // "quentar VERSION"
    std::string source;   // the switches, rate, sample count, digest and the upper caption
};

// The stamp of the picture of LAYOUT's span of SOUND under FILE_NAME at the
// settled SETTINGS. No time, no host: only what the picture shows or is
// drawn from. WHOLE and SPANNED say that the whole view was asked for and
// that a span was given; THREADS threads read the whole view's samples for
// the digest, unless DIGEST already gives it (through CURSOR where they
// cannot have readers of their own, and for the first screen).
PictureStamp picture_stamp(const Sound &sound, SoundCursor &cursor, const Settings &settings, const char *file_name, const Layout &layout,
                           bool whole, bool spanned, int threads, const std::string &digest = "");
// The stamp's text chunks, as every picture carries them: Software in
// tEXt, Source (which holds the caption) in iTXt.
std::vector<PngText> stamp_texts(const PictureStamp &stamp);
