// Loading a sound at the run's settings and making its view: every load
// result has its failure, with the system's error number and libsndfile's reason and hint.
#include "control/sound_stage.h"

#include "platform/system/error_text.h"
#include "platform/system/library.h"
#include "sound/sound_file.h"

Outcome load_sound_file(const char *file_name, const Settings &settings, Sound &sound)
{
    static const Failure FAILURES[] = {
        FAIL_CANNOT_OPEN,   // LOAD_OK: not used
        FAIL_CANNOT_OPEN,   // LOAD_CANNOT_OPEN
        FAIL_OUT_OF_MEMORY, // LOAD_OUT_OF_MEMORY
        FAIL_CANNOT_READ,   // LOAD_CANNOT_READ
        FAIL_BAD_FORMAT,    // LOAD_BAD_FORMAT
        FAIL_NO_DECODER,    // LOAD_NO_DECODER
        FAIL_FILE_CHANGED,  // LOAD_FILE_CHANGED
        FAIL_NO_DECODER,    // LOAD_DECODER_FAILED
        FAIL_TEMPORARY_FILE, // LOAD_TEMPORARY_FILE
    };
    static_assert(sizeof FAILURES / sizeof FAILURES[0] == LOAD_RESULTS, "a failure for every load result");
    int error = 0;
    std::string reason;
    LoadResult result = load_sound(file_name, settings.RESO, sound, error, reason);
    if (result == LOAD_TEMPORARY_FILE) // what failed, where, and the system's reason
        return failed(FAILURES[result], error, reason + ": " + error_text(error));
    if (result != LOAD_OK)
        return failed(FAILURES[result], error, reason, result == LOAD_NO_DECODER ? SNDFILE_HINT : nullptr);
    return Outcome();
}

Outcome open_sound_view(SpectrumView &view, const Sound &sound, const Settings &settings)
{
    if (!open_view(view, sound, settings))
        return failed(FAIL_OUT_OF_MEMORY);
    return Outcome();
}
