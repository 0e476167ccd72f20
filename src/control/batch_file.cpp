// One file of the batch, the way the single run with QUENTAR_DISPLAY=png:OUT
// draws it: the same load, set-up, plot and PNG bytes, the stamp included,
// written the same safe way; what fails is returned as the file's error.
#include "control/batch_file.h"

#include "control/failure.h"
#include "control/picture_stage.h"
#include "control/sound_stage.h"
#include "display/npy_file.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "platform/screen/display.h"
#include "platform/screen/png_texts.h"
#include "platform/system/batch_system.h"
#include "platform/system/error_text.h"
#include "platform/system/file_map.h"
#include "platform/system/replace_file.h"

#include <chrono>
#include <new>
#include <vector>

namespace {

// The bytes of the open FILE in a block from SHELF (read into it when the
// shelf keeps it, else mapped), or null when they cannot be had whole.
uint8_t *placed_bytes(BlockShelf &shelf, const OpenFile &file)
{
    uint8_t *bytes = file.stream || file.length == 0 ? nullptr : take_block(&shelf, file.length);
    bool shrank = false;
    if (bytes && (shelf_holds(&shelf, bytes) ? file_copy(file, bytes, shrank) : file_place(file, bytes)) != 0) {
        give_block(&shelf, bytes, file.length);
        return nullptr;
    }
    return bytes;
}

// The text chunks of the PNG file at PATH; empty when it is no whole PNG file.
std::vector<PngText> existing_texts(BlockShelf &shelf, const std::string &path)
{
    std::vector<PngText> texts;
    OpenFile file;
    if (file_open(path.c_str(), file) != 0)
        return texts;
    uint8_t *bytes = placed_bytes(shelf, file);
    if (bytes)
        png_texts(bytes, size_t(file.length), texts);
    file_close(file);
    give_block(&shelf, bytes, file.length);
    return texts;
}

// Whether the LENGTH bytes at BYTES are the readable view's levels as
// --npy writes them: their header, then 400 x 512 floats.
bool readable_values(const uint8_t *bytes, size_t length)
{
    std::string head = npy_level_header();
    return length == head.size() + size_t(READABLE_ROWS) * READABLE_COLUMNS * 4 &&
           head.compare(0, head.size(), reinterpret_cast<const char *>(bytes), head.size()) == 0;
}

// Whether the file at PATH holds the values of LAYOUT's view as --npy
// writes them: the header for this view's shape and just its data.
bool existing_values(BlockShelf &shelf, const std::string &path, const Settings &settings, const Layout &layout)
{
    int rows;
    int64_t columns;
    view_values_shape(settings, layout, rows, columns);
    OpenFile file;
    if (file_open(path.c_str(), file) != 0)
        return false;
    uint8_t *bytes = placed_bytes(shelf, file);
    bool whole = bytes && (layout.readable.on ? readable_values(bytes, size_t(file.length))
                                              : npy_of_shape(bytes, size_t(file.length), size_t(rows), size_t(columns)));
    file_close(file);
    give_block(&shelf, bytes, file.length);
    return whole;
}

// Makes the folders of the output PATH, unless WORKER made them for an
// earlier file of the batch: 0, or the error and the FOLDER it is about.
int make_output_folders(BatchWorker &worker, const std::string &path, std::string &folder)
{
    size_t last = path.find_last_of("/\\");
    if (last != std::string::npos && worker.folders_made.count(path.substr(0, last)))
        return 0; // it and the folders above it (a folder made is kept whole)
    std::string made;
    int error = make_folders(path, made);
    if (error != 0)
        folder = made;
    else if (!made.empty())
        worker.folders_made.insert(made); // the deepest, the others on its way made before it
    return error;
}

// Writes the picture PNG to OUT, its folders made first by WORKER.
Outcome write_output(BatchWorker &worker, const std::string &out, const std::vector<uint8_t> &png)
{
    std::string folder, why;
    int error = make_output_folders(worker, out, folder);
    if (error != 0)
        return failed(FAIL_PICTURE_WRITE, 0, folder + ": " + error_text(error));
    if (!replace_file(out.c_str(), png.data(), png.size(), why))
        return failed(FAIL_PICTURE_WRITE, 0, why);
    return Outcome();
}

// Draws LAYOUT's view of a loaded sound, as CHOSEN, through VIEW with
// WORKER (the values in VALUES kept) and writes it with TEXTS, compressed
// as COMPRESSION, to OUT, and its values to NPY unless that is empty.
Outcome draw_and_write(BatchWorker &worker, SpectrumView &view, const ViewOptions &chosen, Layout &layout,
                       const char *read_name, const std::vector<PngText> &texts, const PngCompression &compression,
                       const std::string &out, const std::string &npy, ViewValues &values)
{
    if (!worker.screen) // made at the first picture, where running out of memory is that file's failure
        worker.screen.reset(new Screen); // its pixels are set by initgraph, file by file
    Screen &screen = *worker.screen;
    initgraph(screen);
    draw_picture(screen, view, read_name, chosen, layout, worker.keyboard, values);
    if (sound_file_lost(*view.sound)) // the picture is not the file's
        return failed(FAIL_FILE_CHANGED);
    std::vector<uint8_t> png;
    std::string why;
    if (!encode_png(&screen.pixels[0][0], SCREEN_WIDTH, SCREEN_HEIGHT, screen.rgb, PALETTE_SIZE, texts,
                    compression, png, why))
        return failed(FAIL_PICTURE_WRITE, 0, out + ": " + why);
    Outcome picture = write_output(worker, out, png);
    if (npy.empty())
        return picture;
    std::string folder;
    int error = make_output_folders(worker, npy, folder);
    Outcome written = error != 0 ? failed(FAIL_PICTURE_WRITE, 0, folder + ": " + error_text(error))
                                 : write_values(*view.sound, view.cursor, *view.settings, layout, values, npy, chosen.threads);
    if (!picture.ok && !written.ok) // both told on the file's line
        picture.detail += "; " + written.detail;
    return picture.ok ? written : picture;
}

// Loads READ_NAME and, unless SKIP_EXISTING finds OUT stamped the same
// (and the values' file REPORT.npy there), draws it as CHOSEN into OUT;
// what the sound is goes into REPORT.
Outcome load_and_draw(BatchWorker &worker, const Settings &settings, const ViewOptions &chosen,
                      const std::string &read_name, const std::string &out, bool skip_existing, Sound &sound,
                      SpectrumView &view, FileReport &report)
{
    Outcome outcome = load_sound_file(read_name.c_str(), settings, sound);
    if (outcome.ok)
        outcome = open_sound_view(view, sound, settings);
    if (!outcome.ok)
        return outcome;
    report.sound_known = true;
    report.rate = sound.rate;
    int64_t samples = sample_count(sound);
    report.seconds = sound.rate > 0 ? double(length_ms(samples, sound.rate)) / 1000 : 0; // to the millisecond, down
    // Unless an existing picture may make it needless, the whole or readable
    // view is worked out with the stamp's digest.
    PreparedPicture picture;
    outcome = prepare_picture(sound, view.cursor, settings, chosen, read_name.c_str(), !skip_existing, picture);
    if (!outcome.ok)
        return outcome;
    Layout &layout = picture.layout;
    const std::vector<PngText> &texts = picture.stamp;
    std::vector<PngText> there = skip_existing ? existing_texts(worker.blocks, out) : std::vector<PngText>();
    bool same = there.size() == texts.size();
    for (size_t i = 0; same && i < texts.size(); i++)
        same = there[i].key == texts[i].key && there[i].text == texts[i].text && there[i].utf8 == texts[i].utf8;
    if (same && (report.npy.empty() || existing_values(worker.blocks, report.npy, settings, layout))) {
        report.status = FILE_SKIPPED;
        return outcome;
    }
    return draw_and_write(worker, view, chosen, layout, read_name.c_str(), texts, picture.compression, out, report.npy,
                          picture.values);
}

} // namespace

void start_batch_worker(BatchWorker &worker)
{
    worker.keyboard.source = key_source(memory_display(), false);
    keyboard_use_keys(worker.keyboard, "", 0);
}

void finish_batch_worker(BatchWorker &worker)
{
    clear_shelf(worker.blocks);
}

void draw_batch_file(BatchWorker &worker, const Settings &settings, const ViewOptions &chosen,
                     const std::string &read_name, const std::string &out, bool skip_existing, FileReport &report)
{
    auto start = std::chrono::steady_clock::now();
    Sound sound;
    sound.shelf = &worker.blocks;
    SpectrumView view;
    view.shelf = &worker.blocks;
    Outcome outcome;
    try {
        outcome = load_and_draw(worker, settings, chosen, read_name, out, skip_existing, sound, view, report);
    } catch (const std::bad_alloc &) { // this file's failure: the other files go on
        outcome = failed(FAIL_OUT_OF_MEMORY);
    }
    close_view(view);
    release_sound(sound);
    if (report.status != FILE_SKIPPED)
        report.status = outcome.ok ? FILE_OK : FILE_ERROR;
    if (!outcome.ok) {
        try {
            report.error = failure_text(outcome);
        } catch (const std::bad_alloc &) { // no memory for the message either: the short one needs none
            report.error = "Out of memory";
        }
    }
    report.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
