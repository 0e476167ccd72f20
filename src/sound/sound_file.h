// Loading a sound file of any kind the program reads: chosen by its bytes,
// never its name, for the classic voice reader, the block reader or libsndfile.
#pragma once
#include "sound/sound.h"

#include <string>

// Loads FILE_NAME for frames of RESO samples (already doubled in hi-res
// mode). On LOAD_CANNOT_OPEN and LOAD_CANNOT_READ, ERROR holds errno; on
// LOAD_NO_DECODER and LOAD_DECODER_FAILED, REASON says why libsndfile cannot
// be loaded; on LOAD_TEMPORARY_FILE, ERROR holds errno and REASON what
// failed ("make a temporary file in /tmp", "write the temporary file in /tmp").
LoadResult load_sound(const char *file_name, int reso, Sound &sound, int &error, std::string &reason);

// The same for a file image in memory (no file is touched).
LoadResult load_sound_bytes(const uint8_t *bytes, int64_t length, int reso, Sound &sound,
                            std::string &reason);
