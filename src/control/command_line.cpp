// The command line: the file name's default extension, the switches, and
// the usage text, banner and settings page, all on standard output.
#include "control/command_line.h"

#include "platform/system/file_map.h"
#include "platform/system/help_text.h"
#include "platform/screen/keyboard.h"
#include "shared/settings.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The switches without a number: "/" and one letter, in either case, as the
// whole argument. Each sets one setting and may clear another.
struct Switch {
    char letter;                // upper case; the lower case letter acts the same
    int16_t Settings::*setting; // takes VALUE
    int16_t value;
    int16_t Settings::*cleared; // set to 0 as well, or null
};

// The three band letters write the same field, so the last one given decides. /H and /T clear each
// other for the same reason: "/H /T" ends with ENH_TIME 1 and HI_RES 0. A switch that carries a
// number cannot stand here, since parse() matches these rows against the whole argument.
const Switch SWITCHES[] = {
    {'W', &Settings::RESO, 128, nullptr},                 // wide band
    {'M', &Settings::RESO, 256, nullptr},                 // medium band
    {'N', &Settings::RESO, 512, nullptr},                 // narrow band
    {'P', &Settings::PAUSE, 1, nullptr},                  // settings page before plotting
    {'H', &Settings::HI_RES, 1, &Settings::ENH_TIME},     // hi-res mode
    {'T', &Settings::ENH_TIME, 1, &Settings::HI_RES},     // enhanced time resolution
};

// UPPER has to be an upper case letter. The terminating NUL matches no letter, so callers may pass
// argument[1] of a bare "/" and get false.
bool same_letter(char c, char upper)
{
    // The offset turns the upper case letter into its lower case one: 'R' - 'A' + 'a' is 'r'.
    return c == upper || c == upper - 'A' + 'a';
}

// Reads a decimal number the way "%d" does: leading white space, an
// optional sign, then digits up to the first non-digit. The magnitude stops
// growing past 1000000, so that any run of digits gives a value far out of
// every accepted range instead of overflowing. Without a digit it returns
// false and leaves VALUE as it was.
bool read_number(const char *text, int32_t &value)
{
    // The cast matters: isspace and isdigit are undefined for a negative char, which a byte above
    // 127 is where char is signed.
    while (isspace((unsigned char)*text))
        text++;
    // Noted before the sign is stepped over, because the digits below are gathered as a plain
    // magnitude.
    bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        text++;
    // Covers an empty text, as from a bare "/R", and a lone sign. VALUE has not been touched yet,
    // so the caller goes on with what it put there.
    if (!isdigit((unsigned char)*text))
        return false;
    int32_t magnitude = 0;
    // The digits are all walked over, but they count only while the magnitude is at most 1000000.
    // The largest result is therefore 1000000 * 10 + 9 = 10000009, which fits 32 bits. "12345678"
    // stops at 1234567, since that is already past the limit when the 8 comes.
    for (; isdigit((unsigned char)*text); text++)
        if (magnitude <= 1000000)
            magnitude = magnitude * 10 + (*text - '0');
    // The only write to VALUE. Text after the last digit is not reported, so "60x" reads as 60.
    value = negative ? -magnitude : magnitude;
    return true;
}

// The --help text, around the system's own lines (platform/system/help_text).
const char HELP_USAGE[] =
    "Usage: quentar FILE [switches] [--whole] [--from S] [--to T] [--npy FILE]\n"
    "               [--readable] [--fmax HZ] [--log] [--range DB] [--dbfs] [-o FILE]\n"
    "       quentar --help | -h     this text\n"
    "       quentar --version       the version\n"
    "       quentar                 the classic usage text\n"
    "\n"
    "FILE is a sound file; a name with no dot in its last part gets .voc (or .VOC\n"
    "when only that file exists). The switches follow it, in upper or lower case\n"
    "(/w is /W); when two conflict, the later one wins:\n"
    "  /W /M /N    wide, medium (the default) or narrow band: frames of 128, 256\n"
    "              or 512 samples\n"
    "  /Rrange     dynamic range of the colour scale, 0 to 100 (default 50)\n"
    "  /Vreso      plotted rows, 100 to 400 (default 200, or 400 with /H)\n"
    "  /P          show the settings page before plotting\n"
    "  /T          enhanced time resolution: a column per 32 samples, not 64\n"
    "  /H          hi-res mode: frames twice as long, beginning twice as often\n"
    "A switch that is unknown or out of range is reported, and the settings page\n"
    "is shown.\n"
    "  --whole     the whole sound on one screen: each column shows, row by row,\n"
    "              the greatest value of the columns it covers\n"
    "  --from S, --to T\n"
    "              only the sound from S to T seconds (12.25, 1:02.5, 1:00:02.5)\n"
    "  --npy FILE  the plotted values (0-255) as a NumPy array, rows x columns\n"
    "  --readable  the readable view: the whole span through a Hann window in 512\n"
    "              columns and 400 rows, levels in dB from the loudest cell down,\n"
    "              with axes, ticks and a colour bar (not with /H /T /V /R; /W and\n"
    "              /N take a quarter and four times the frame); --npy writes its\n"
    "              levels as float32, 400 x 512\n"
    "  --fmax HZ   the frequency axis up to HZ     --log  a logarithmic one\n"
    "  --range DB  the levels the colours span, 10 to 200 (default 80)\n"
    "  --dbfs      the top level 0 dB; these four imply --readable\n"
    "  -o FILE, --output FILE\n"
    "              the picture as a PNG in FILE, waiting for no key\n"
    "Long options may come before or after FILE; -- ends them.\n"
    "\n"
    "The sound file may be a Creative Voice File of any kind (8-bit, 16-bit,\n"
    "A-law, mu-law, mono or stereo, many blocks) or, through libsndfile, a WAV,\n"
    "FLAC, Ogg Vorbis, Opus, MP3, AIFF, AU or other file that libsndfile reads;\n"
    "its content decides, not its name. Channels are mixed to one, samples\n"
    "rounded to 8 bits, at the file's own rate.\n"
    "\n"
    "Where the screen goes, by the environment variable QUENTAR_DISPLAY:\n";

const char HELP_DISPLAYS_KEYS_STATUS[] =
    "  window           a window on the desktop\n"
    "  terminal         the screen in this terminal, which is asked what it can\n"
    "                   show: kitty graphics, else sixel graphics, else coloured\n"
    "                   half blocks\n"
    "  terminal:sixel, terminal:kitty, terminal:blocks\n"
    "                   the terminal in that way, without asking it\n"
    "  png:FILE         no window: the finished screen is written to FILE as a\n"
    "                   PNG; keys come from standard input when it is a pipe or\n"
    "                   a file, and its end counts as Esc\n"
    "\n"
    "Keys: Esc stops the plot; after the plot any key closes the screen. On the\n"
    "settings page any key goes on to the plot, and Esc ends the run.\n"
    "The mouse in the window, once the plot has run to its end: the wheel moves\n"
    "the view 64 columns a notch, Shift + wheel or the sideways wheel a screen a\n"
    "notch, and a drag with the left button moves it with the pointer. The right\n"
    "button switches to the whole view and back; a click there shows that place.\n"
    "\n"
    "Exit status: 0 after the picture, the usage text, --help, --version, or Esc\n"
    "on the settings page; 1 when the file cannot be opened, read, recognised or\n"
    "decoded, memory runs out, the screen cannot be opened, the picture cannot\n"
    "be written, or --from is past the end; 2 when a switch was rejected and no\n"
    "key can come to the page, or --from, --to or --npy is wrong.\n"
    "\n";

// Many sounds in one run.
const char HELP_BATCH[] =
    "Many sounds in one run, a PNG file and a JSON line on standard output each:\n"
    "  quentar --batch [--out TEMPLATE] [--jobs N] [--skip-existing] [--null]\n"
    "                  [--shard K/N] [--whole] [--from S] [--to T]\n"
    "                  [--npy TEMPLATE] [--readable ...] [switches] FILE...\n"
    "  --out TEMPLATE   where each picture goes: {dir} the input's folder, {stem}\n"
    "                   its name without the last extension, {name} its whole name\n"
    "                   (default {dir}/{stem}.png); missing folders are made\n"
    "  --jobs N, -j N   files worked on at once (default: one a core)\n"
    "  --skip-existing  leave a picture that carries this run's stamp alone\n"
    "  --shard K/N      only the inputs at positions p with p mod N = K\n"
    "  --shard slurm    K and N from this task of a SLURM job array (sbatch --array)\n"
    "  --null           names on standard input end with NUL, not a newline\n"
    "  --npy TEMPLATE   the values of each picture too, named as --out names\n"
    "  FILE -           the names come from standard input, one a line\n";
// A pipeline, after the batch's statuses (HELP_BATCH_STOPS, the system's).
const char HELP_PIPELINES[] =
    "quentar - reads the sound from standard input; QUENTAR_DISPLAY=png:- writes\n"
    "the PNG to standard output, and the texts go to standard error.\n"
    "\n";

} // namespace

// Copies the name first and then extends the copy in place. The longest addition is a dot and
// three letters, which with the terminator makes the five bytes beyond strlen(SOURCE) that DEST
// must have. The disk is asked only when the last component has no dot at all.
void make_valid(char *dest, const char *source)
{
    strcpy(dest, source);
    // Only the part after the last slash is searched, so a dot in a folder's name does not count
    // as an extension: "a.b/tone" still gets one.
    const char *slash = strrchr(dest, '/');
    const char *last = slash ? slash + 1 : dest;
    // This is the first dot of the component, not the last. "a.b." therefore has text after its
    // dot and is left as it stands.
    const char *dot = strchr(last, '.');
    // A dot inside the last component, even a leading one as in ".hidden",
    // means the name has its extension already.
    if (dot && dot[1] != '\0')
        return;
    // The name ends in its only dot, so just the letters are missing: "tone." becomes "tone.voc",
    // without a look for an upper case file.
    if (dot) {
        strcat(dest, "voc");
        return;
    }
    // The end of the bare name is kept, so that each attempt below overwrites the one before
    // instead of adding to it.
    size_t end = strlen(dest);
    strcpy(dest + end, ".voc");
    if (file_exists(dest))
        return;
    strcpy(dest + end, ".VOC");
    // With neither file there, the lower case name is put back, and that is the name the caller
    // goes on with.
    if (!file_exists(dest))
        strcpy(dest + end, ".voc");
}

// Tries the table of plain switches first, then the two that carry a number, and lets everything
// else fall through to the message at the end. Each rejection also sets PAUSE, which asks for the
// settings page. SETTINGS is changed in place, so a later argument overrides an earlier one.
bool parse(const char *argument, Settings &settings)
{
    if (argument[0] == '/') {
        for (const Switch &s : SWITCHES) {
            // The terminator is tested after the letter matched, so argument[2] is not read for a
            // bare "/". It also makes "/Wx" no match, and that ends as an invalid switch.
            if (same_letter(argument[1], s.letter) && argument[2] == '\0') {
                // The row holds a pointer to a member, so one statement serves whichever field the
                // row names.
                settings.*s.setting = s.value;
                if (s.cleared)
                    settings.*s.cleared = 0;
                return true;
            }
        }
        if (same_letter(argument[1], 'R')) {
            // Starts from the setting in force, which a bare "/R" therefore keeps. The result of
            // read_number can be ignored for that reason.
            int32_t range = settings.DYNAMIC_RANGE;
            read_number(argument + 2, range);
            // Tested while still 32 bits wide. Narrowed first, 65586 would usually wrap to 50 and
            // pass as a proper range. Both ends are accepted: "/R0" and "/R100" pass, "/R-5" does
            // not.
            if (range < 0 || range > 100) {
                settings.DYNAMIC_RANGE = 50;
                printf("Invalid range set");
                settings.PAUSE = 1;
                return false;
            }
            settings.DYNAMIC_RANGE = int16_t(range);
            return true;
        }
        if (same_letter(argument[1], 'V')) {
            // The number goes straight into the setting, so the test below sees either the new
            // value or, for a "/V" without digits, the one that was there.
            read_number(argument + 2, settings.VRES);
            if (settings.VRES < 100 || settings.VRES > 400) {
                // 0 lies outside the accepted range, so the rejected number does not stay behind.
                // A bare "/V" after this is rejected as well.
                settings.VRES = 0;
                printf("Invalid resolution set");
                settings.PAUSE = 1;
                return false;
            }
            return true;
        }
    }
    // Reached by an argument that does not begin with "/", by an unknown letter, and by a plain
    // switch with something after its letter.
    printf("Invalid switch - %s\n\n", argument);
    settings.PAUSE = 1;
    return false;
}

// Looks only at the form of the argument and judges no value. An argument without a leading "/" is
// let through, as is an unknown switch, so true does not mean that parse() will accept it.
bool readable_takes(const char *argument)
{
    if (argument[0] != '/')
        return true;
    // Matched as whole arguments, as parse() does: "/H" is refused here, while "/Hx" passes and is
    // left for parse() to reject.
    for (char letter : {'H', 'T'})
        if (same_letter(argument[1], letter) && argument[2] == '\0')
            return false;
    // Matched by the letter alone, because a number may follow: "/V", "/v200" and "/R60" are all
    // refused.
    return !same_letter(argument[1], 'V') && !same_letter(argument[1], 'R');
}

void print_banner()
{
    fputs("\n"
          "PC QUENTAR : FFT Spectrogram display\n"
          "Sound Analysis Software for Sound Blaster and compatibles.\n",
          stdout);
}

void help_screen()
{
    print_banner(); // the usage text begins with the banner's lines
    fputs("\n"
          "Syntax:\n"
          "\t quentar [D:][path]filename[.ext] [switches] \n"
          "Where:\n"
          "\t D:          drive letter\n"
          "\t path        location of file\n"
          "\t filename    name of an existing sound file\n"
          "\t ext         file extension (.VOC assumed if not supplied)\n"
          "\t switches    any of the following controls:\n"
          "\n"
          "one of [/W /M /N]\n"
          "  /W          wide band format\n"
          "  /M          medium band format\n"
          "  /N          narrow band format\n"
          "plus any of [/Rrange /Vreso /P /T /H]\n"
          "  range       dynamic range (0-100, default=50)\n"
          "  reso        vertical resolution (100-400, default=200 [400 for /H])\n"
          "  /P          pause before plotting (to display stats)\n"
          "  /T          enhanced time resolution (x-axis doubled)\n"
          "  /H          hi-res mode (scan is slower but info is quadrupled!)\n",
          stdout);
}

// The order of the pieces is part of the text. HELP_USAGE ends with the line that introduces
// QUENTAR_DISPLAY, and the display lines have to come right after it; HELP_PIPELINES likewise
// opens in the middle of the batch's usage.
void more_help()
{
    fputs(HELP_USAGE, stdout);
    fputs(HELP_DEFAULT_DISPLAY, stdout);
    fputs(HELP_DISPLAYS_KEYS_STATUS, stdout);
    fputs(HELP_BATCH, stdout);
    fputs(HELP_BATCH_STOPS, stdout);
    fputs(HELP_PIPELINES, stdout);
    fputs(HELP_MORE, stdout);
}

void print_version()
{
    // The pieces are joined at compile time, so QUENTAR_VERSION has to be a string literal.
    fputs("quentar " QUENTAR_VERSION "\n", stdout);
}

// Prints the settings as they stand and changes none of them, then waits for one key. The answer
// separates a user who pressed Esc from an input that ran out, so that the caller can treat the
// two differently.
PageEnd settings_page(const Settings &settings, Keyboard &keyboard)
{
    // The name is chosen by the value band_reso gives. Whatever is neither 128 nor 256 is called
    // narrow.
    int16_t band = band_reso(settings);
    if (band == 128)
        printf("\nWide ");
    else if (band == 256)
        printf("\nMedium ");
    else
        printf("\nNarrow ");
    printf("band mode selected\n");
    printf("Dynamic range = %d\t\t\t\t\nVertical res. = %d\n", int(settings.DYNAMIC_RANGE), int(settings.VRES));
    if (settings.HI_RES == 1)
        printf("High resolution\n");
    if (settings.ENH_TIME == 1)
        printf("Enhanced time resolution\n");
    printf("\nPress any key to continue...   [Esc] to abort\n");
    // getch may wait for long, and standard output may be buffered when it is not a terminal.
    // Without the flush the page could remain unseen while the run waits for its key.
    fflush(stdout);
    if (getch(keyboard) != KEY_ESC)
        return PAGE_GO_ON;
    // The end of the input arrives as Esc too, so the key alone cannot tell the cases apart.
    // keys_ended is asked after getch, once the key has been taken.
    return keys_ended(keyboard) ? PAGE_NOBODY : PAGE_ESC;
}
