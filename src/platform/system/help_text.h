// The lines of the --help text that differ between systems: how the screen
// is chosen when QUENTAR_DISPLAY is not set, what stops a batch, and where
// more is told.
#pragma once

// The "unset or empty" entry of the displays, indented as its neighbours.
extern const char *const HELP_DEFAULT_DISPLAY;
// The batch's statuses: the signals that stop it differ between systems.
extern const char *const HELP_BATCH_STOPS;
// The last line: where the whole account is.
extern const char *const HELP_MORE;
