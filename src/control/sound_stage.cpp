// Loading a sound at the run's settings: every load result has its failure,
// with the system's error number and libsndfile's reason and hint.
#include "control/sound_stage.h"

#include "platform/system/library.h"
#include "shared/settings.h"
#include "sound/sound_file.h"

Outcome load_sound_file(const char *file_name, Sound &sound)
{
    static const Failure FAILURES[] = {
        FAIL_CANNOT_OPEN,   // LOAD_OK: not used
        FAIL_CANNOT_OPEN,   // LOAD_CANNOT_OPEN
        FAIL_OUT_OF_MEMORY, // LOAD_OUT_OF_MEMORY
        FAIL_CANNOT_READ,   // LOAD_CANNOT_READ
        FAIL_BAD_FORMAT,    // LOAD_BAD_FORMAT
        FAIL_NO_DECODER,    // LOAD_NO_DECODER
    };
    int error = 0;
    std::string reason;
    LoadResult result = load_sound(file_name, RESO, HI_RES != 0, sound, error, reason);
    if (result != LOAD_OK)
        return failed(FAILURES[result], error, reason, SNDFILE_HINT);
    return Outcome();
}
