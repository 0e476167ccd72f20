// The window display: an SDL2 window that shows the screen it is handed,
// sharp and scaled by whole pixels where it fits, and turns key presses into
// codes and the mouse into wheel notches, drags and a place on the screen.
#include "platform/screen/display.h"
#include "platform/system/desktop.h"
#include "platform/system/library.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Room left around the window for its frame and title bar when the opening
// size is chosen from the desktop's usable area.
constexpr int FRAME_WIDTH = 16;
constexpr int FRAME_HEIGHT = 64;
constexpr int FRAMES_PER_SECOND = 30;  // how often window_poll_key presents
constexpr int KEY_QUEUE_SIZE = 16;     // keys seen but not yet taken
constexpr int KEY_ESC = 27;

static bool VIDEO_STARTED = false;  // SDL_Init succeeded; SDL_Quit is due
static SDL_Window *WINDOW = nullptr;
static SDL_Renderer *RENDERER = nullptr;
static SDL_Texture *TEXTURE = nullptr;
static ScreenImage IMAGE;          // what the window shows
static uint64_t LAST_PRESENT = 0;  // SDL ticks (ms) of the last presentation
static bool REPAINT = false;       // the window was exposed or resized
static int KEY_QUEUE[KEY_QUEUE_SIZE];
// The user asked to close the window: an Esc for the plot, and then also
// the key that the last wait is for, so that one close ends the run.
static bool CLOSE_REQUESTED = false;
static int KEY_COUNT = 0;
// The mouse: what it did since window_take_pointer last looked, and
// whether the left button drags from DRAG_X (screen columns). SHIFT_HELD
// follows the key events, which come in order with the wheel's, so a notch
// between a Shift press and its release is known as one with Shift held.
static PointerInput POINTER;
static bool POINTER_CHANGED = false;
static bool DRAGGING = false;
static int DRAG_X = 0;
static bool SHIFT_HELD = false;

// SDL is loaded only when a window opens: a run that writes a PNG file
// never pays for it and the many libraries it brings along. These are the
// functions the window calls, one row each, found in the library by their
// names with "SDL_" in front.
#define SDL_FUNCTIONS(ROW)        \
    ROW(SetHint)                  \
    ROW(Init)                     \
    ROW(Quit)                     \
    ROW(GetError)                 \
    ROW(GetCurrentVideoDriver)    \
    ROW(GetDisplayUsableBounds)   \
    ROW(GetTicks64)               \
    ROW(CreateWindow)             \
    ROW(DestroyWindow)            \
    ROW(CreateRenderer)           \
    ROW(DestroyRenderer)          \
    ROW(GetRendererOutputSize)    \
    ROW(RenderSetLogicalSize)     \
    ROW(RenderSetIntegerScale)    \
    ROW(SetRenderDrawColor)       \
    ROW(RenderClear)              \
    ROW(RenderCopy)               \
    ROW(RenderPresent)            \
    ROW(CreateTexture)            \
    ROW(DestroyTexture)           \
    ROW(LockTexture)              \
    ROW(UnlockTexture)            \
    ROW(PollEvent)                \
    ROW(WaitEvent)                \
    ROW(WaitEventTimeout)         \
    ROW(SetWindowTitle)

// Their pointers, typed from the SDL headers: SDL.Init is SDL_Init.
static struct {
#define SDL_POINTER(name) decltype(&SDL_##name) name;
    SDL_FUNCTIONS(SDL_POINTER)
#undef SDL_POINTER
} SDL;
static bool SDL_LOADED = false;

// Loads SDL2 and looks up every function; false with the reason when the
// library or one of them is missing.
static bool load_sdl(std::string &reason)
{
    if (SDL_LOADED)
        return true;
    void *library = library_load(SDL2_LIBRARY, reason);
    if (!library)
        return false;
#define SDL_LOOK_UP(name)                                                                          \
    SDL.name = reinterpret_cast<decltype(SDL.name)>(library_function(library, "SDL_" #name, reason)); \
    if (!SDL.name)                                                                                 \
        return false;
    SDL_FUNCTIONS(SDL_LOOK_UP)
#undef SDL_LOOK_UP
    SDL_LOADED = true;
    return true;
}

// The largest whole factor by which the screen fits the desktop, at least 1.
static int opening_scale()
{
    SDL_Rect usable;
    if (SDL.GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int scale = std::min((usable.w - FRAME_WIDTH) / IMAGE.width, (usable.h - FRAME_HEIGHT) / IMAGE.height);
    return std::max(scale, 1);
}

// Whole-pixel scaling while the window holds the screen at least once;
// a smaller window shrinks it instead of cutting it off.
static void update_scale()
{
    int width = 0;
    int height = 0;
    if (SDL.GetRendererOutputSize(RENDERER, &width, &height) != 0)
        return;
    bool fits = width >= IMAGE.width && height >= IMAGE.height;
    SDL.RenderSetIntegerScale(RENDERER, fits ? SDL_TRUE : SDL_FALSE);
}

// Converts the screen's palette indices into the texture and shows it on
// black. A frame that fails is skipped; the next one paints everything.
static void present_screen()
{
    LAST_PRESENT = SDL.GetTicks64();
    REPAINT = false;
    uint32_t argb[256];
    for (int i = 0; i < 256; i++) {
        const uint8_t *rgb = IMAGE.rgb[i % IMAGE.colours];
        argb[i] = 0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }

    void *pixels = nullptr;
    int pitch = 0;
    if (SDL.LockTexture(TEXTURE, nullptr, &pixels, &pitch) != 0)
        return;
    for (int y = 0; y < IMAGE.height; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) + y * pitch);
        const uint8_t *source = IMAGE.pixels + y * IMAGE.width;
        for (int x = 0; x < IMAGE.width; x++)
            row[x] = argb[source[x]];
    }
    SDL.UnlockTexture(TEXTURE);

    if (SDL.SetRenderDrawColor(RENDERER, 0, 0, 0, 255) != 0 || SDL.RenderClear(RENDERER) != 0 ||
        SDL.RenderCopy(RENDERER, TEXTURE, nullptr, nullptr) != 0)
        return;
    SDL.RenderPresent(RENDERER);
}

// The code of a pressed key: ASCII where the key has one, 0 for the rest,
// -1 for a modifier pressed on its own, which is no key by itself.
static int key_code(const SDL_Keysym &key)
{
    SDL_Keycode sym = key.sym;
    if (sym >= 'a' && sym <= 'z') {
        if (key.mod & KMOD_CTRL)
            return sym - 'a' + 1;  // Ctrl+A .. Ctrl+Z, as a terminal sends them
        bool upper = (key.mod & KMOD_SHIFT) != 0;
        if (key.mod & KMOD_CAPS)
            upper = !upper;
        return upper ? sym - 'a' + 'A' : sym;
    }
    if (sym >= ' ' && sym <= '~')
        return sym;  // digits and punctuation as the layout names them
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return '1' + (sym - SDLK_KP_1);
    switch (sym) {
    case SDLK_ESCAPE: return KEY_ESC;
    case SDLK_RETURN: return 13;
    case SDLK_KP_ENTER: return 13;
    case SDLK_BACKSPACE: return 8;
    case SDLK_TAB: return 9;
    case SDLK_KP_0: return '0';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_MODE: return -1;
    default: return 0;  // arrows, function keys and the like
    }
}

// Keeps a key for window_poll_key or window_wait_key; a full queue drops it,
// and a code below 0 is no key.
static void queue_key(int code)
{
    if (code >= 0 && KEY_COUNT < KEY_QUEUE_SIZE)
        KEY_QUEUE[KEY_COUNT++] = code;
}

// The oldest waiting key, or -1.
static int take_key()
{
    if (KEY_COUNT == 0)
        return -1;
    int code = KEY_QUEUE[0];
    KEY_COUNT--;
    std::copy(KEY_QUEUE + 1, KEY_QUEUE + 1 + KEY_COUNT, KEY_QUEUE);
    return code;
}

// The pointer at screen pixel (X, Y): the renderer has turned the window's
// coordinates into the screen's already.
static void point_at(int x, int y)
{
    POINTER.x = x;
    POINTER.y = y;
    POINTER.inside = x >= 0 && x < IMAGE.width && y >= 0 && y < IMAGE.height;
    POINTER_CHANGED = true;
}

static void handle_mouse(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_MOUSEWHEEL: {
        // y > 0: away from the user; x > 0: to the right; both reversed when flipped.
        bool flipped = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
        int y = flipped ? -event.wheel.y : event.wheel.y;
        int x = flipped ? -event.wheel.x : event.wheel.x;
        if (SHIFT_HELD)
            POINTER.screens_later -= y;
        else
            POINTER.wheel_down -= y;
        POINTER.screens_later += x;
        POINTER_CHANGED = true;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            DRAGGING = true;
            DRAG_X = event.button.x;
        }
        point_at(event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            DRAGGING = false;
        point_at(event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
        if (DRAGGING) {
            POINTER.drag_left += DRAG_X - event.motion.x;
            DRAG_X = event.motion.x;
        }
        point_at(event.motion.x, event.motion.y);
        break;
    }
}

// Queues key presses and close requests; notes when a repaint is due.
// Held keys repeating and keys let go are ignored.
static void handle_event(const SDL_Event &event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        SHIFT_HELD = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        if (event.key.repeat == 0)
            queue_key(key_code(event.key.keysym));
        break;
    case SDL_KEYUP:
        SHIFT_HELD = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        break;
    case SDL_QUIT:
        queue_key(KEY_ESC);
        CLOSE_REQUESTED = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            queue_key(KEY_ESC);
            CLOSE_REQUESTED = true;
            break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            update_scale();
            REPAINT = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            REPAINT = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            POINTER.inside = false;
            POINTER_CHANGED = true;
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
        REPAINT = true;
        break;
    default:
        handle_mouse(event);
        break;
    }
}

static void handle_pending_events()
{
    SDL_Event event;
    while (SDL.PollEvent(&event))
        handle_event(event);
}

// Without a desktop SDL falls back to a video driver that shows nothing;
// its window could never be seen nor get a key, unless SDL_VIDEODRIVER
// asked for it on purpose.
static bool invisible_driver()
{
    const char *driver = SDL.GetCurrentVideoDriver();
    return driver && !std::getenv("SDL_VIDEODRIVER") &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

static void window_close();

// Starts SDL's video on the desktop that is named; false with the reason.
static bool start_video(std::string &reason)
{
    if (!desktop_named(reason) || !load_sdl(reason))
        return false;
    // The program restores the terminal on signals itself, and a close
    // request is reported by the window alone, not again as SDL_QUIT.
    SDL.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL.SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A 640 x 480 picture needs no 3D driver: SDL's own renderer over the
    // window system's image calls opens about 100 ms sooner than OpenGL
    // (and a software OpenGL on a server without a GPU).
    SDL.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Only the desktop that is named is tried: no other probe prints
    // its own complaints.
    if (const char *driver = desktop_video_driver())
        SDL.SetHint(SDL_HINT_VIDEODRIVER, driver);
    desktop_before_video();
    if (SDL.Init(SDL_INIT_VIDEO) != 0) {
        reason = "cannot reach " + desktop_name() + " (" + SDL.GetError() + ")";
        SDL.Quit();
        return false;
    }
    VIDEO_STARTED = true;
    if (invisible_driver()) {
        reason = "cannot reach " + desktop_name() + " (SDL has only its " + SDL.GetCurrentVideoDriver() +
                 " video driver)";
        window_close();
        return false;
    }
    return true;
}

static bool window_open(const char *, const DisplayOptions &options, const Screen &screen, void *&, std::string &reason)
{
    const char *title = options.title.c_str();
    ScreenImage image = screen_image(screen);
    IMAGE = image;
    if (!start_video(reason))
        return false;
    int scale = opening_scale();
    WINDOW = SDL.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, image.width * scale,
                              image.height * scale, SDL_WINDOW_RESIZABLE);
    if (WINDOW) {
        RENDERER = SDL.CreateRenderer(WINDOW, -1, SDL_RENDERER_SOFTWARE);
        if (!RENDERER)
            RENDERER = SDL.CreateRenderer(WINDOW, -1, 0);
    }
    if (RENDERER && SDL.RenderSetLogicalSize(RENDERER, image.width, image.height) == 0)
        TEXTURE = SDL.CreateTexture(RENDERER, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    image.width, image.height);
    if (!TEXTURE) {
        reason = SDL.GetError();
        window_close();
        return false;
    }
    update_scale();
    KEY_COUNT = 0;
    CLOSE_REQUESTED = false;
    present_screen();
    return true;
}

// Handles pending window events and presents the screen when 1/30 s has
// passed since the last presentation.
static int window_poll_key(void *)
{
    if (!WINDOW)
        return -1;
    handle_pending_events();
    if (REPAINT || (SDL.GetTicks64() - LAST_PRESENT) * FRAMES_PER_SECOND >= 1000)
        present_screen();
    return take_key();
}

// Presents the screen, then waits for a key (or with POINTER set also for
// the mouse), repainting the window whenever it is exposed or resized.
static int wait_for(int timeout_ms, bool pointer)
{
    if (!WINDOW)
        return KEY_ESC;
    present_screen();
    uint64_t start = SDL.GetTicks64();
    for (;;) {
        handle_pending_events();
        if (REPAINT)
            present_screen();
        int key = take_key();
        if (key >= 0)
            return key;
        if (CLOSE_REQUESTED)
            return KEY_ESC; // the close's own Esc was taken by the plot
        if (pointer && POINTER_CHANGED)
            return POINTER_MOVED;
        SDL_Event event;
        if (timeout_ms < 0) {
            if (!SDL.WaitEvent(&event))
                return KEY_ESC; // no events can come any more
            handle_event(event);
            continue;
        }
        uint64_t waited = SDL.GetTicks64() - start;
        if (waited >= uint64_t(timeout_ms))
            return -1;
        if (SDL.WaitEventTimeout(&event, int(uint64_t(timeout_ms) - waited)))
            handle_event(event);
    }
}

static int window_wait_key(void *, int timeout_ms)
{
    return wait_for(timeout_ms, false);
}

static int window_wait_input(void *, int timeout_ms)
{
    return wait_for(timeout_ms, true);
}

static void window_take_pointer(void *, PointerInput &input)
{
    input = POINTER;
    POINTER.wheel_down = 0;
    POINTER.screens_later = 0;
    POINTER.drag_left = 0;
    POINTER_CHANGED = false;
}

static void window_set_title(void *, const char *title)
{
    if (WINDOW)
        SDL.SetWindowTitle(WINDOW, title);
}

static bool window_close_display(void *, std::string &)
{
    window_close();
    return true;
}

static void window_close()
{
    if (TEXTURE)
        SDL.DestroyTexture(TEXTURE);
    if (RENDERER)
        SDL.DestroyRenderer(RENDERER);
    if (WINDOW)
        SDL.DestroyWindow(WINDOW);
    if (VIDEO_STARTED)
        SDL.Quit();
    VIDEO_STARTED = false;
    TEXTURE = nullptr;
    RENDERER = nullptr;
    WINDOW = nullptr;
    KEY_COUNT = 0;
    CLOSE_REQUESTED = false;
    POINTER = PointerInput();
    POINTER_CHANGED = false;
    DRAGGING = false;
    SHIFT_HELD = false;
}

extern const DisplayKind WINDOW_DISPLAY = {
    .name = "window",
    .argument = NO_ARGUMENT,
    .has_keys = true,
    .terminal_keys = true,
    .pipe_keys = false,
    .open = window_open,
    .poll_key = window_poll_key,
    .wait_key = window_wait_key,
    .close = window_close_display,
    .wait_input = window_wait_input,
    .take_pointer = window_take_pointer,
    .set_title = window_set_title,
};
