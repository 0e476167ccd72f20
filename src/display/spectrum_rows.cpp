// The spectrum history, row by row in any order: a row's frame is turned
// into its spectrum in a frame of its own and only its intensities are kept,
// in a slot of spec_buf that a later row may take (it is then worked out again).
#include "display/spectrum_rows.h"

#include "shared/block_shelf.h"

#include <algorithm>
#include <cstring>

bool open_view(SpectrumView &view, const Sound &sound, const Settings &settings)
{
    view.sound = &sound;
    view.settings = &settings;
    view.geometry = step_geometry(settings);
    view.span = {0, sample_count(sound)};
    // Room for a row of every frame the plot can take, and a frame's pad,
    // up to the history's most rows.
    view.spec_len = history_size(sound.file_len, settings.RESO, settings.HI_RES != 0);
    view.spec_buf = take_block(view.shelf, view.spec_len);
    view.cursor.shelf = view.shelf;
    if (!view.spec_buf || !open_cursor(sound, view.cursor)) {
        close_view(view);
        return false;
    }
    view.row_in_slot.assign(size_t(view.spec_len / (settings.RESO / 2)), -1);
    make_fft_tables(view.fft_tables, settings.RESO);
    return true;
}

void close_view(SpectrumView &view)
{
    give_block(view.shelf, view.spec_buf, view.spec_len);
    view.spec_buf = nullptr;
    view.spec_len = 0;
    view.row_in_slot = std::vector<int64_t>();
    close_cursor(view.cursor);
}

void span_frame(const Sound &sound, SoundCursor &cursor, const Span &span, int64_t start, int16_t reso, uint8_t *frame)
{
    int64_t there = span.count - start < reso ? span.count - start : reso;
    if (there < 0)
        there = 0;
    read_samples(sound, cursor, span.first + start, there, frame);
    if (there < reso) {
        uint8_t last = 128;
        if (span.count > 0)
            read_samples(sound, cursor, span.first + span.count - 1, 1, &last);
        memset(frame + there, last, size_t(reso - there));
    }
}

const uint8_t *spectrum_row(SpectrumView &view, int64_t k)
{
    const Sound &sound = *view.sound;
    const int16_t reso = view.settings->RESO;
    const int16_t step = int16_t(reso / 2);
    int64_t slot = k % int64_t(view.row_in_slot.size());
    uint8_t *row = view.spec_buf + slot * step;
    int64_t &held = view.row_in_slot[size_t(slot)];
    if (held == k)
        return row;
    span_frame(sound, view.cursor, view.span, frame_start(view.geometry, k), reso, view.frame);
    fft(view.frame, reso, view.fft_tables);
    memcpy(row, view.frame, size_t(step));
    held = k;
    return row;
}
