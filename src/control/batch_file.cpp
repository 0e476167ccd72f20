// One file of the batch, the way the single run with QUENTAR_DISPLAY=png:OUT
// draws it: the same load, set-up, plot and PNG bytes, the stamp included,
// written the same safe way; what fails is returned as the file's error.
#include "control/batch_file.h"

#include "control/failure.h"
#include "control/sound_stage.h"
#include "display/picture_stamp.h"
#include "display/renderer.h"
#include "display/screen_setup.h"
#include "display/spectrum_rows.h"
#include "platform/screen/display.h"
#include "platform/screen/graphics.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/png_texts.h"
#include "platform/system/batch_system.h"
#include "platform/system/error_text.h"
#include "platform/system/file_map.h"
#include "platform/system/replace_file.h"

#include <chrono>
#include <vector>

namespace {

// The tEXt chunks of the PNG file at PATH; empty when there is none to read.
std::vector<PngText> existing_texts(const std::string &path)
{
    std::vector<PngText> texts;
    OpenFile file;
    if (file_open(path.c_str(), file) != 0)
        return texts;
    // A stream or an empty file is not mapped and leaves the list empty, which never equals the
    // two wanted texts, so the picture is drawn again.
    uint8_t *bytes = file.stream || file.length == 0 ? nullptr : map_block(file.length);
    if (bytes && file_place(file, bytes) == 0)
        png_texts(bytes, size_t(file.length), texts);
    file_close(file);
    unmap_block(bytes, file.length);
    return texts;
}

// Draws the loaded SOUND and writes it with TEXTS to OUT.
Outcome draw_and_write(const Sound &sound, const char *read_name, const std::vector<PngText> &texts,
                       const std::string &out)
{
    if (!initgraph(VGA, VGAHI, ""))
        return failed(FAIL_GRAPHICS, 0, graph_error());
    Layout layout = set_up_screen(sound, read_name);
    plot(sound, layout);
    // The pixels and the palette are read after the close, so this relies on the memory screen
    // keeping both past closegraph.
    closegraph();
    uint8_t rgb[PALETTE_SIZE][3];
    palette_rgb(rgb);
    std::vector<uint8_t> png;
    std::string why;
    // Encoding comes before the folders are made, so a picture that cannot be encoded leaves
    // nothing new on the disk.
    if (!encode_png(screen_pixels(), SCREEN_WIDTH, SCREEN_HEIGHT, rgb, PALETTE_SIZE, texts, png, why))
        return failed(FAIL_PICTURE_WRITE, 0, out + ": " + why);
    std::string folder;
    int error = make_folders(out, folder);
    if (error != 0)
        return failed(FAIL_PICTURE_WRITE, 0, folder + ": " + error_text(error));
    if (!replace_file(out.c_str(), png.data(), png.size(), why))
        return failed(FAIL_PICTURE_WRITE, 0, why);
    return Outcome();
}

} // namespace

void batch_thread_start()
{
    use_memory_display(true);
    keyboard_use_keys("", 0);
}

void batch_thread_end()
{
    release_rows();
}

// Runs without the batch's lock: work gives each index to one thread, and the report reads the
// entry only once its done mark is set under the lock.
void draw_batch_file(const std::string &read_name, const std::string &out, bool skip_existing, FileReport &report)
{
    auto start = std::chrono::steady_clock::now();
    Sound sound;
    Outcome outcome = load_sound_file(read_name.c_str(), sound);
    if (outcome.ok) {
        report.sound_known = true;
        report.rate = sound.rate;
        // With data_off 32, file_len 22082 and a rate of 11025 this gives 22050 samples, or 2.0
        // seconds. A rate of 0 reports 0 instead of dividing by it.
        int64_t samples = sound.file_len - sound.data_off;
        report.seconds = sound.rate > 0 ? double(samples) / sound.rate : 0;
        PictureStamp stamp = picture_stamp(sound, read_name.c_str());
        std::vector<PngText> texts = {{"Software", stamp.software}, {"Source", stamp.source}};
        // Without SKIP_EXISTING the list stays empty, so the size test below fails and the file is
        // drawn.
        std::vector<PngText> there = skip_existing ? existing_texts(out) : std::vector<PngText>();
        // The old picture counts as the same only with exactly these texts in this order, Software
        // and then Source; one more or one fewer means a new drawing.
        bool same = there.size() == texts.size();
        for (size_t i = 0; same && i < texts.size(); i++)
            same = there[i].key == texts[i].key && there[i].text == texts[i].text;
        if (same)
            report.status = FILE_SKIPPED;
        else
            outcome = draw_and_write(sound, read_name.c_str(), texts, out);
    }
    release_sound(sound);
    // A skipped file also has an ok outcome from its load, so without this test it would be
    // reported as drawn.
    if (report.status != FILE_SKIPPED)
        report.status = outcome.ok ? FILE_OK : FILE_ERROR;
    if (!outcome.ok)
        report.error = failure_text(outcome);
    report.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
