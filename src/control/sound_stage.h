// Loading the sound of one run or of one file of a batch: the load's result
// turned into the outcome that the failure printer or the batch report takes.
#pragma once
#include "control/failure.h"
#include "display/spectrum_rows.h"
#include "shared/settings.h"
#include "sound/sound.h"

// Loads FILE_NAME ("-": standard input) at the settled SETTINGS into SOUND.
Outcome load_sound_file(const char *file_name, const Settings &settings, Sound &sound);
// Makes VIEW the view of the loaded SOUND at SETTINGS, or the failure of
// memory that is not there for it.
Outcome open_sound_view(SpectrumView &view, const Sound &sound, const Settings &settings);
