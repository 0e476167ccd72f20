// The spectrum history's rows: each frame's spectrum worked out once, when
// first needed, and kept in a slot of the view's spec_buf, with a record of
// which rows are there.
#pragma once
#include <cstdint>
#include <vector>

#include "display/span.h"
#include "display/step_geometry.h"
#include "shared/settings.h"
#include "sound/sound.h"
#include "spectrum/fft.h"

// One drawing of one sound at one run's settings: the spectrum history,
// the record of its rows worked out so far, the FFT's tables for its
// frames and the working rows of the column renderer, and the cursor that
// reads the sound for it. Its owner makes it with open_view; several threads may
// each own one over the same sound.
struct SpectrumView {
    const Sound *sound = nullptr;
    SoundCursor cursor;                 // the view's own reading of the sound
    const Settings *settings = nullptr;
    StepGeometry geometry;              // of the settings' steps: where each row's frame starts
    Span span;                          // the samples drawn (set with the layout); the whole sound by default
    uint8_t *spec_buf = nullptr;        // slot n at spec_buf + n * RESO/2; contents undefined until there
    int64_t spec_len = 0;               // size of spec_buf
    // The row in each slot, -1 for none: row k has slot k modulo the slots
    // (k itself where the sound is short enough); a later row may take it.
    std::vector<int64_t> row_in_slot;
    FftTables fft_tables;               // for frames of RESO samples
    uint8_t frame[2048] = {};           // the frame being turned into its spectrum
    // The blended row, and the coloured column. Element RESO/2 of line_buf
    // is read by the resampling but never written: it stays 0 and is never drawn.
    uint8_t line_buf[2048] = {};
    uint8_t col_buf[512] = {};
    // Set before open_view by its owner (a batch thread), or null: where
    // spec_buf and the cursor's slots come from and go back to.
    BlockShelf *shelf = nullptr;
};

// Makes VIEW the view of SOUND at SETTINGS (settled) with no row there;
// false when its spectrum history or its cursor cannot be had. SOUND and SETTINGS stay
// the caller's and must outlive the view.
bool open_view(SpectrumView &view, const Sound &sound, const Settings &settings);
// Gives back what open_view took.
void close_view(SpectrumView &view);

// Row K of the history (RESO/2 intensities in a slot of spec_buf): the
// spectrum of the frame that analysis step K takes in the view's span,
// worked out when it is not in its slot. Only that frame's samples are read.
const uint8_t *spectrum_row(SpectrumView &view, int64_t k);
// Copies the RESO samples of SPAN (its count known) of SOUND, read through
// CURSOR, from its sample START on into FRAME; those past the span's end are its last sample (128
// when it has none).
void span_frame(const Sound &sound, SoundCursor &cursor, const Span &span, int64_t start, int16_t reso, uint8_t *frame);
