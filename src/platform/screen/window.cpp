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

namespace {

// An open window and what it has seen.
struct Window {
    bool video_started = false; // SDL_Init succeeded; SDL_Quit is due
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    ScreenImage image{};        // what the window shows
    uint64_t last_present = 0;  // SDL ticks (ms) of the last presentation
    bool repaint = false;       // the window was exposed or resized
    int key_queue[KEY_QUEUE_SIZE] = {};
    int key_count = 0;
    // The user asked to close the window: an Esc for the plot, and then also
    // the key that the last wait is for, so that one close ends the run.
    bool close_requested = false;
    // The mouse: what it did since window_take_pointer last looked, and
    // whether the left button drags from drag_x (screen columns).
    // shift_held follows the key events, which come in order with the
    // wheel's, so a notch between a Shift press and its release is known as
    // one with Shift held.
    PointerInput pointer;
    bool pointer_changed = false;
    bool dragging = false;
    int drag_x = 0;
    bool moved_since_press = false; // the left button's press is a click when let go unmoved
    int press_x = 0, press_y = 0;
    bool shift_held = false;
};

} // namespace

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
static int opening_scale(const Window &w)
{
    SDL_Rect usable;
    if (SDL.GetDisplayUsableBounds(0, &usable) != 0)
        return 1;
    int scale = std::min((usable.w - FRAME_WIDTH) / w.image.width, (usable.h - FRAME_HEIGHT) / w.image.height);
    return std::max(scale, 1);
}

// Whole-pixel scaling while the window holds the screen at least once;
// a smaller window shrinks it instead of cutting it off.
static void update_scale(Window &w)
{
    int width = 0;
    int height = 0;
    if (SDL.GetRendererOutputSize(w.renderer, &width, &height) != 0)
        return;
    bool fits = width >= w.image.width && height >= w.image.height;
    SDL.RenderSetIntegerScale(w.renderer, fits ? SDL_TRUE : SDL_FALSE);
}

// Converts the screen's palette indices into the texture and shows it on
// black. A frame that fails is skipped; the next one paints everything.
static void present_screen(Window &w)
{
    w.last_present = SDL.GetTicks64();
    w.repaint = false;
    uint32_t argb[256];
    for (int i = 0; i < 256; i++) {
        const uint8_t *rgb = w.image.rgb[i % w.image.colours];
        argb[i] = 0xff000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | rgb[2];
    }

    void *pixels = nullptr;
    int pitch = 0;
    if (SDL.LockTexture(w.texture, nullptr, &pixels, &pitch) != 0)
        return;
    for (int y = 0; y < w.image.height; y++) {
        uint32_t *row = reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(pixels) + y * pitch);
        const uint8_t *source = w.image.pixels + y * w.image.width;
        for (int x = 0; x < w.image.width; x++)
            row[x] = argb[source[x]];
    }
    SDL.UnlockTexture(w.texture);

    if (SDL.SetRenderDrawColor(w.renderer, 0, 0, 0, 255) != 0 || SDL.RenderClear(w.renderer) != 0 ||
        SDL.RenderCopy(w.renderer, w.texture, nullptr, nullptr) != 0)
        return;
    SDL.RenderPresent(w.renderer);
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
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_END: return KEY_END;
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL:
    case SDLK_LALT: case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI:
    case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_MODE: return -1;
    default: return 0;  // arrows, function keys and the like
    }
}

// Keeps a key for window_poll_key or window_wait_key; a full queue drops it,
// and a code below 0 is no key.
static void queue_key(Window &w, int code)
{
    if (code >= 0 && w.key_count < KEY_QUEUE_SIZE)
        w.key_queue[w.key_count++] = code;
}

// The oldest waiting key, or -1.
static int take_key(Window &w)
{
    if (w.key_count == 0)
        return -1;
    int code = w.key_queue[0];
    w.key_count--;
    std::copy(w.key_queue + 1, w.key_queue + 1 + w.key_count, w.key_queue);
    return code;
}

// The pointer at screen pixel (X, Y): the renderer has turned the window's
// coordinates into the screen's already.
static void point_at(Window &w, int x, int y)
{
    w.pointer.x = x;
    w.pointer.y = y;
    w.pointer.inside = x >= 0 && x < w.image.width && y >= 0 && y < w.image.height;
    w.pointer_changed = true;
}

static void handle_mouse(Window &w, const SDL_Event &event)
{
    switch (event.type) {
    case SDL_MOUSEWHEEL: {
        // y > 0: away from the user; x > 0: to the right; both reversed when flipped.
        bool flipped = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
        int y = flipped ? -event.wheel.y : event.wheel.y;
        int x = flipped ? -event.wheel.x : event.wheel.x;
        if (w.shift_held)
            w.pointer.screens_later -= y;
        else
            w.pointer.wheel_down -= y;
        w.pointer.screens_later += x;
        w.pointer_changed = true;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        if (event.button.button == SDL_BUTTON_LEFT) {
            w.dragging = true;
            w.drag_x = w.press_x = event.button.x;
            w.press_y = event.button.y;
            w.moved_since_press = false;
        }
        if (event.button.button == SDL_BUTTON_RIGHT)
            w.pointer.right_presses++;
        point_at(w, event.button.x, event.button.y);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT && w.dragging) {
            w.dragging = false;
            if (!w.moved_since_press && event.button.x == w.press_x && event.button.y == w.press_y) {
                w.pointer.clicks++;
                w.pointer.click_x = event.button.x;
            } else {
                w.pointer.drags++;
                w.pointer.drag_from_x = w.press_x;
                w.pointer.drag_to_x = event.button.x;
            }
        }
        point_at(w, event.button.x, event.button.y);
        break;
    case SDL_MOUSEMOTION:
        if (w.dragging && (event.motion.x != w.press_x || event.motion.y != w.press_y))
            w.moved_since_press = true;
        if (w.dragging) {
            w.pointer.drag_left += w.drag_x - event.motion.x;
            w.drag_x = event.motion.x;
        }
        point_at(w, event.motion.x, event.motion.y);
        break;
    }
}

// Queues key presses and close requests; notes when a repaint is due.
// Held keys repeating and keys let go are ignored.
static void handle_event(Window &w, const SDL_Event &event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        w.shift_held = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        if (event.key.repeat == 0)
            queue_key(w, key_code(event.key.keysym));
        break;
    case SDL_KEYUP:
        w.shift_held = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        break;
    case SDL_QUIT:
        queue_key(w, KEY_ESC);
        w.close_requested = true;
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            queue_key(w, KEY_ESC);
            w.close_requested = true;
            break;
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            update_scale(w);
            w.repaint = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            w.repaint = true;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            w.pointer.inside = false;
            w.pointer_changed = true;
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
        w.repaint = true;
        break;
    default:
        handle_mouse(w, event);
        break;
    }
}

static void handle_pending_events(Window &w)
{
    SDL_Event event;
    while (SDL.PollEvent(&event))
        handle_event(w, event);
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

static void window_close(Window &w);

// Starts SDL's video on the desktop that is named; false with the reason.
static bool start_video(Window &w, std::string &reason)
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
    w.video_started = true;
    if (invisible_driver()) {
        reason = "cannot reach " + desktop_name() + " (SDL has only its " + SDL.GetCurrentVideoDriver() +
                 " video driver)";
        window_close(w);
        return false;
    }
    return true;
}

// Opens the window on W; false with the reason, everything closed again.
static bool open_window(Window &w, const char *title, std::string &reason)
{
    const ScreenImage &image = w.image;
    if (!start_video(w, reason))
        return false;
    int scale = opening_scale(w);
    w.window = SDL.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, image.width * scale,
                                image.height * scale, SDL_WINDOW_RESIZABLE);
    if (w.window) {
        w.renderer = SDL.CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
        if (!w.renderer)
            w.renderer = SDL.CreateRenderer(w.window, -1, 0);
    }
    if (w.renderer && SDL.RenderSetLogicalSize(w.renderer, image.width, image.height) == 0)
        w.texture = SDL.CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      image.width, image.height);
    if (!w.texture) {
        reason = SDL.GetError();
        window_close(w);
        return false;
    }
    update_scale(w);
    present_screen(w);
    return true;
}

static bool window_open(const char *, const DisplayOptions &options, const Screen &screen, void *&state,
                        std::string &reason)
{
    Window *w = new Window();
    w->image = screen_image(screen);
    if (!open_window(*w, options.title.c_str(), reason)) {
        delete w;
        return false;
    }
    state = w;
    return true;
}

// Handles pending window events and presents the screen when 1/30 s has
// passed since the last presentation.
static int window_poll_key(void *state)
{
    Window &w = *static_cast<Window *>(state);
    if (!w.window)
        return -1;
    handle_pending_events(w);
    if (w.repaint || (SDL.GetTicks64() - w.last_present) * FRAMES_PER_SECOND >= 1000)
        present_screen(w);
    return take_key(w);
}

// Presents the screen, then waits for a key (or with POINTER set also for
// the mouse), repainting the window whenever it is exposed or resized.
static int wait_for(Window &w, int timeout_ms, bool pointer)
{
    if (!w.window)
        return KEY_ESC;
    present_screen(w);
    uint64_t start = SDL.GetTicks64();
    for (;;) {
        handle_pending_events(w);
        if (w.repaint)
            present_screen(w);
        int key = take_key(w);
        if (key >= 0)
            return key;
        if (w.close_requested)
            return KEY_ESC; // the close's own Esc was taken by the plot
        if (pointer && w.pointer_changed)
            return POINTER_MOVED;
        SDL_Event event;
        if (timeout_ms < 0) {
            if (!SDL.WaitEvent(&event))
                return KEY_ESC; // no events can come any more
            handle_event(w, event);
            continue;
        }
        uint64_t waited = SDL.GetTicks64() - start;
        if (waited >= uint64_t(timeout_ms))
            return -1;
        if (SDL.WaitEventTimeout(&event, int(uint64_t(timeout_ms) - waited)))
            handle_event(w, event);
    }
}

static int window_wait_key(void *state, int timeout_ms)
{
    return wait_for(*static_cast<Window *>(state), timeout_ms, false);
}

static int window_wait_input(void *state, int timeout_ms)
{
    return wait_for(*static_cast<Window *>(state), timeout_ms, true);
}

static void window_take_pointer(void *state, PointerInput &input)
{
    Window &w = *static_cast<Window *>(state);
    input = w.pointer;
    w.pointer.wheel_down = 0;
    w.pointer.screens_later = 0;
    w.pointer.drag_left = 0;
    w.pointer.right_presses = 0;
    w.pointer.clicks = 0;
    w.pointer.drags = 0;
    w.pointer_changed = false;
}

static void window_set_title(void *state, const char *title)
{
    Window &w = *static_cast<Window *>(state);
    if (w.window)
        SDL.SetWindowTitle(w.window, title);
}

static bool window_close_display(void *state, std::string &)
{
    Window *w = static_cast<Window *>(state);
    window_close(*w);
    delete w;
    return true;
}

static void window_close(Window &w)
{
    if (w.texture)
        SDL.DestroyTexture(w.texture);
    if (w.renderer)
        SDL.DestroyRenderer(w.renderer);
    if (w.window)
        SDL.DestroyWindow(w.window);
    if (w.video_started)
        SDL.Quit();
    w.video_started = false;
    w.texture = nullptr;
    w.renderer = nullptr;
    w.window = nullptr;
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
