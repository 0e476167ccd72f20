// Loading the sound of one run or of one file of a batch: the load's result
// turned into the outcome that the failure printer or the batch report takes.
#pragma once
#include "control/failure.h"
#include "sound/sound.h"

// Loads FILE_NAME ("-": standard input) at the settled settings into SOUND.
Outcome load_sound_file(const char *file_name, Sound &sound);
