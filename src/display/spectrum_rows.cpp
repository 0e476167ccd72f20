// The spectrum history, row by row in any order: a row's frame is turned
// into its spectrum in a frame of its own and only its intensities are kept.
#include "display/spectrum_rows.h"

#include "platform/system/file_map.h"

#include <algorithm>
#include <cstring>

bool open_view(SpectrumView &view, const Sound &sound, const Settings &settings)
{
    view.sound = &sound;
    view.settings = &settings;
    // Room for a row of every frame the plot can take, and a frame's pad.
    view.spec_len = buffer_size(sound.file_len, settings.HI_RES ? 4 : 1, settings.RESO);
    view.spec_buf = map_block(view.spec_len);
    if (!view.spec_buf)
        return false;
    int64_t rows = view.spec_len / (settings.RESO / 2) + 1;
    view.rows_there.assign(size_t(rows / 64 + 1), 0);
    make_fft_tables(view.fft_tables, settings.RESO);
    return true;
}

void close_view(SpectrumView &view)
{
    unmap_block(view.spec_buf, view.spec_len);
    view.spec_buf = nullptr;
    view.spec_len = 0;
    view.rows_there = std::vector<uint64_t>();
}

int64_t frame_start(const Settings &settings, int64_t k)
{
    int64_t pos = k * (settings.RESO / 2);
    return settings.HI_RES ? pos >> 2 : pos;
}

const uint8_t *spectrum_row(SpectrumView &view, int64_t k)
{
    const Sound &sound = *view.sound;
    const int16_t reso = view.settings->RESO;
    const int16_t step = int16_t(reso / 2);
    uint8_t *row = view.spec_buf + k * step;
    uint64_t bit = uint64_t(1) << (k & 63);
    uint64_t &word = view.rows_there[size_t(k >> 6)];
    if (word & bit)
        return row;
    int64_t start = frame_start(*view.settings, k);
    need_samples(sound, start, start + reso);
    memcpy(view.frame, sound.sound_buf + sound.data_off + start, size_t(reso));
    fft(view.frame, reso, view.fft_tables);
    memcpy(row, view.frame, size_t(step));
    word |= bit;
    return row;
}
