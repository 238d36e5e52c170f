// A headless stand-in for the texture part of raylib 6.0: textures live in
// plain memory instead of on a GPU, and every call is logged for tests.
//
// Ids are handed out the way raylib's OpenGL renderer ends up handing them
// out: from 1 upwards, with a released id reused before any fresh one, the
// most recently released first. That makes the hazard of releasing a stale
// record real here too: its id may already name another live texture.
//
// The window is modelled as far as textures see it: closing it takes every
// texture with it, the next window hands out ids from 1 again, and a texture
// call that would reach the GPU while no window is open (where raylib's
// desktop platform crashes) is counted.
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "decode.h"

#pragma GCC visibility push(default)
#include "journal.h"
#include "raylib_api.h"
#pragma GCC visibility pop

namespace {

// raylib's PixelFormat numbering.
enum : int {
    grayscale = 1,
    gray_alpha = 2,
    r8g8b8 = 4,
    r8g8b8a8 = 7,
    last_format = 24,
};

// raylib's highest TextureFilter (ANISOTROPIC_16X) and TextureWrap
// (MIRROR_CLAMP); it ignores anything outside these ranges.
constexpr int last_filter = 5;
constexpr int last_wrap = 3;

constexpr int journal_capacity = 4096;

struct Slot {
    void *pixels;
    size_t pixel_bytes;
    int filter;
    int wrap;
    bool live;
};

struct Entry {
    KorrinHeadlessCall call;
    char *file_name;
};

// Python may call in from several threads when the interpreter has no GIL.
pthread_mutex_t state_lock = PTHREAD_MUTEX_INITIALIZER;

struct Locked {
    Locked() { pthread_mutex_lock(&state_lock); }
    ~Locked() { pthread_mutex_unlock(&state_lock); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

// slots[id - 1] for every id handed out so far; free_ids has room for all of
// them, so releasing an id never needs memory.
Slot *slots;
unsigned int *free_ids;
unsigned int ids_issued;
unsigned int slot_capacity;
unsigned int free_count;
int live_textures;
int stale_releases;

Entry journal[journal_capacity];
int journal_first;
int journal_count;
char *last_file_name;

// raylib's TraceLogLevel values that the backend writes at, and its
// default threshold.
constexpr int log_info = 3;
constexpr int log_warning = 4;
int trace_level = log_info;
TraceLogCallback trace_callback;

// Open from the start, as after a program's InitWindow.
bool window_open = true;
double window_clock;
int windowless_calls;

char *copy_string(const char *text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t size = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(size));
    if (copy != nullptr) {
        memcpy(copy, text, size);
    }
    return copy;
}

void log_call(int function, Texture2D texture, int argument, int outcome,
              const char *file_name = nullptr) {
    int at;
    if (journal_count == journal_capacity) {
        at = journal_first;
        journal_first = (journal_first + 1) % journal_capacity;
        free(journal[at].file_name);
    } else {
        at = (journal_first + journal_count) % journal_capacity;
        ++journal_count;
    }
    journal[at].call =
        KorrinHeadlessCall{function,        texture.id,     texture.width, texture.height,
                           texture.mipmaps, texture.format, argument,      outcome};
    journal[at].file_name = copy_string(file_name);
}

const Entry *entry_at(int index) {
    if (index < 0) {
        index += journal_count;
    }
    if (index < 0 || index >= journal_count) {
        return nullptr;
    }
    return &journal[(journal_first + index) % journal_capacity];
}

Slot *live_slot(unsigned int id) {
    if (id == 0 || id > ids_issued || !slots[id - 1].live) {
        return nullptr;
    }
    return &slots[id - 1];
}

bool grow_slots() {
    if (slot_capacity > UINT_MAX / 2) {
        return false;
    }
    unsigned int capacity = slot_capacity == 0 ? 64 : slot_capacity * 2;
    // free_ids first: if slots then fails, a larger free_ids does no harm.
    void *ids = realloc(free_ids, sizeof(unsigned int) * capacity);
    if (ids == nullptr) {
        return false;
    }
    free_ids = static_cast<unsigned int *>(ids);
    void *grown = realloc(slots, sizeof(Slot) * capacity);
    if (grown == nullptr) {
        return false;
    }
    slots = static_cast<Slot *>(grown);
    slot_capacity = capacity;
    return true;
}

// Takes ownership of pixels. Returns the new id, or 0 (pixels freed) if
// there is no memory left for the bookkeeping.
unsigned int create_texture(void *pixels, size_t pixel_bytes) {
    unsigned int id;
    if (free_count > 0) {
        id = free_ids[--free_count];
    } else {
        if (ids_issued == slot_capacity && !grow_slots()) {
            free(pixels);
            return 0;
        }
        id = ++ids_issued;
    }
    slots[id - 1] = Slot{pixels, pixels != nullptr ? pixel_bytes : 0, 0, 0, true};
    ++live_textures;
    return id;
}

void destroy_texture(unsigned int id) {
    Slot &slot = slots[id - 1];
    free(slot.pixels);
    slot = Slot{};
    free_ids[free_count++] = id;
    --live_textures;
}

// The graphics context goes: every texture with it, and the next one starts
// its ids from 1. Returns how many textures were live.
int destroy_context() {
    int destroyed = live_textures;
    for (unsigned int id = 1; id <= ids_issued; ++id) {
        if (slots[id - 1].live) {
            free(slots[id - 1].pixels);
        }
        slots[id - 1] = Slot{};
    }
    ids_issued = 0;
    free_count = 0;
    live_textures = 0;
    return destroyed;
}

// A call that would reach the GPU, made with no window open.
void note_gpu_call() {
    if (!window_open) {
        ++windowless_calls;
    }
}

// Bytes of the base level of an image, as raylib sizes pixel data; false if
// the size doesn't fit in memory. Unknown formats have no pixel data.
bool base_level_bytes(int width, int height, int format, size_t *bytes) {
    static const unsigned char bits_per_pixel[last_format + 1] = {
        0,  8,  16,  16, 24, 16, 16, 32,  // 8-bit and packed formats
        32, 96, 128,                      // 32-bit float
        16, 48, 64,                       // 16-bit float
        4,  4,  8,   8,                   // DXT1 RGB, DXT1 RGBA, DXT3, DXT5
        4,  4,  8,                        // ETC1, ETC2 RGB, ETC2 EAC RGBA
        4,  4,                            // PVRT RGB, RGBA
        8,  2,                            // ASTC 4x4, 8x8
    };
    if (format <= 0 || format > last_format) {
        *bytes = 0;
        return true;
    }
    uint64_t bits;
    if (__builtin_mul_overflow(static_cast<uint64_t>(width), static_cast<uint64_t>(height),
                               &bits) ||
        __builtin_mul_overflow(bits, static_cast<uint64_t>(bits_per_pixel[format]), &bits)) {
        return false;
    }
    uint64_t size = bits / 8;
    if (size > PTRDIFF_MAX) {
        return false;
    }
    *bytes = static_cast<size_t>(size);
    return true;
}

int format_for_channels(int channels) {
    switch (channels) {
    case 1:
        return grayscale;
    case 2:
        return gray_alpha;
    case 3:
        return r8g8b8;
    default:
        return r8g8b8a8;
    }
}

// A live texture takes a known mode code; like raylib, anything else is
// ignored (and journalled as not recorded).
void set_mode(int function, int Slot::*mode, int last, Texture2D texture, int code) {
    Locked locked;
    bool known = code >= 0 && code <= last;
    if (known) {
        // raylib binds the texture for a known mode, whatever its id.
        note_gpu_call();
    }
    Slot *slot = live_slot(texture.id);
    bool recorded = slot != nullptr && known;
    if (recorded) {
        slot->*mode = code;
    }
    log_call(function, texture, code, recorded);
}

// raylib's trace log, for the messages raylib writes about textures and the
// window, in its words. Without a callback nothing is written: raylib
// would print them, which a program on the headless backend does not want.
void trace(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

void trace(int level, const char *format, ...) {
    TraceLogCallback callback;
    {
        Locked locked;
        if (level < trace_level) {
            return;
        }
        callback = trace_callback;
    }
    // Called unlocked: the callback may call into the library.
    if (callback != nullptr) {
        va_list args;
        va_start(args, format);
        callback(level, format, args);
        va_end(args);
    }
}

const char *pixel_format_name(int format) {
    // clang-format off
    static const char *const names[last_format + 1] = {
        "UNKNOWN",  "GRAYSCALE", "GRAY_ALPHA", "R5G6B5",   "R8G8B8",       "R5G5B5A1",
        "R4G4B4A4", "R8G8B8A8",  "R32",        "R32G32B32", "R32G32B32A32", "R16",
        "R16G16B16", "R16G16B16A16", "DXT1_RGB", "DXT1_RGBA", "DXT3_RGBA", "DXT5_RGBA",
        "ETC1_RGB", "ETC2_RGB",  "ETC2_RGBA",  "PVRT_RGB", "PVRT_RGBA",    "ASTC_4x4_RGBA",
        "ASTC_8x8_RGBA",
    };
    // clang-format on
    return format > 0 && format <= last_format ? names[format] : "UNKNOWN";
}

void trace_load(Texture2D texture, bool windowless) {
    if (windowless) {
        trace(log_warning,
              "GL: GPU is not ready to load data, trying to load before InitWindow()?");
    } else if (texture.id != 0) {
        trace(log_info, "TEXTURE: [ID %i] Texture loaded successfully (%ix%i | %s | %i mipmaps)",
              texture.id, texture.width, texture.height, pixel_format_name(texture.format),
              texture.mipmaps);
    }
}

}  // namespace

extern "C" {

Texture2D LoadTexture(const char *fileName) {
    Texture2D texture{};
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char *pixels = fileName != nullptr
                                ? korrin_decode_image_file(fileName, &width, &height, &channels)
                                : nullptr;
    bool windowless = false;
    {
        Locked locked;
        if (pixels != nullptr) {
            size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                           static_cast<size_t>(channels);
            // Decoding needs no window; the upload does, and fails without one.
            note_gpu_call();
            windowless = !window_open;
            if (window_open) {
                texture.id = create_texture(pixels, bytes);
            } else {
                free(pixels);
            }
            texture.width = width;
            texture.height = height;
            texture.mipmaps = 1;
            texture.format = format_for_channels(channels);
        }
        log_call(KORRIN_HEADLESS_LOAD_TEXTURE, texture, 0, texture.id != 0, fileName);
        free(last_file_name);
        last_file_name = copy_string(fileName);
    }
    trace_load(texture, windowless);
    return texture;
}

Texture2D LoadTextureFromImage(Image image) {
    Texture2D texture{0, image.width, image.height, image.mipmaps, image.format};
    if (image.width <= 0 || image.height <= 0) {
        {
            Locked locked;
            log_call(KORRIN_HEADLESS_LOAD_TEXTURE_FROM_IMAGE, texture, image.data != nullptr, 0);
        }
        trace(log_warning, "IMAGE: Data is not valid to load texture");
        return texture;
    }
    void *pixels = nullptr;
    size_t bytes = 0;
    bool made;
    if (image.data == nullptr) {
        // Nothing to read, so even a size that can't be represented
        // makes a texture, as reserving GPU storage would.
        made = true;
    } else if (!base_level_bytes(image.width, image.height, image.format, &bytes)) {
        made = false;
    } else if (bytes == 0) {
        made = true;
    } else {
        pixels = malloc(bytes);
        made = pixels != nullptr;
        if (made) {
            memcpy(pixels, image.data, bytes);
        }
    }
    bool windowless;
    {
        Locked locked;
        note_gpu_call();
        windowless = !window_open;
        if (made && window_open) {
            texture.id = create_texture(pixels, bytes);
        } else {
            free(pixels);
        }
        log_call(KORRIN_HEADLESS_LOAD_TEXTURE_FROM_IMAGE, texture, image.data != nullptr,
                 texture.id != 0);
    }
    trace_load(texture, windowless);
    return texture;
}

void UnloadTexture(Texture2D texture) {
    {
        Locked locked;
        bool destroyed = false;
        if (texture.id != 0) {
            note_gpu_call();
            if (!window_open) {
                // Nothing is live without a window, and nothing is released.
            } else if (live_slot(texture.id) != nullptr) {
                destroy_texture(texture.id);
                destroyed = true;
            } else {
                ++stale_releases;
            }
        }
        log_call(KORRIN_HEADLESS_UNLOAD_TEXTURE, texture, 0, destroyed);
    }
    // raylib logs every release of a nonzero id, live or not.
    if (texture.id != 0) {
        trace(log_info, "TEXTURE: [ID %i] Unloaded texture data from VRAM (GPU)", texture.id);
    }
}

bool IsTextureValid(Texture2D texture) {
    bool valid = texture.id > 0 && texture.width > 0 && texture.height > 0 && texture.format > 0 &&
                 texture.mipmaps > 0;
    Locked locked;
    log_call(KORRIN_HEADLESS_IS_TEXTURE_VALID, texture, 0, valid);
    return valid;
}

void SetTextureFilter(Texture2D texture, int filter) {
    set_mode(KORRIN_HEADLESS_SET_TEXTURE_FILTER, &Slot::filter, last_filter, texture, filter);
}

void SetTextureWrap(Texture2D texture, int wrap) {
    set_mode(KORRIN_HEADLESS_SET_TEXTURE_WRAP, &Slot::wrap, last_wrap, texture, wrap);
}

bool IsWindowReady(void) {
    Locked locked;
    return window_open;
}

double GetTime(void) {
    Locked locked;
    return window_clock;
}

void InitWindow(int, int, const char *) {
    bool opened;
    {
        Locked locked;
        opened = !window_open;
        if (opened) {
            window_open = true;
            window_clock = 0.0;
        }
        log_call(KORRIN_HEADLESS_INIT_WINDOW, Texture2D{}, 0, opened);
    }
    if (opened) {
        trace(log_info, "Initializing raylib %s", "6.0");
    }
}

void CloseWindow(void) {
    bool closed;
    {
        Locked locked;
        closed = window_open;
        int destroyed = closed ? destroy_context() : 0;
        window_open = false;
        log_call(KORRIN_HEADLESS_CLOSE_WINDOW, Texture2D{}, destroyed, closed);
    }
    if (closed) {
        trace(log_info, "Window closed successfully");
    }
}

void SetTraceLogCallback(TraceLogCallback callback) {
    Locked locked;
    trace_callback = callback;
}

void SetTraceLogLevel(int logLevel) {
    Locked locked;
    trace_level = logLevel;
}

void korrin_headless_advance_clock(double seconds) {
    Locked locked;
    window_clock += seconds;
}

int korrin_headless_windowless_calls(void) {
    Locked locked;
    return windowless_calls;
}

int korrin_headless_journal_capacity(void) { return journal_capacity; }

int korrin_headless_call_count(void) {
    Locked locked;
    return journal_count;
}

int korrin_headless_call(int index, KorrinHeadlessCall *out) {
    Locked locked;
    const Entry *entry = entry_at(index);
    if (entry == nullptr || out == nullptr) {
        return 0;
    }
    *out = entry->call;
    return 1;
}

const char *korrin_headless_call_file_name(int index) {
    Locked locked;
    const Entry *entry = entry_at(index);
    return entry != nullptr ? entry->file_name : nullptr;
}

const char *korrin_headless_last_file_name(void) {
    Locked locked;
    return last_file_name;
}

const char *korrin_headless_function_name(int function) {
    switch (function) {
    case KORRIN_HEADLESS_LOAD_TEXTURE:
        return "LoadTexture";
    case KORRIN_HEADLESS_LOAD_TEXTURE_FROM_IMAGE:
        return "LoadTextureFromImage";
    case KORRIN_HEADLESS_UNLOAD_TEXTURE:
        return "UnloadTexture";
    case KORRIN_HEADLESS_IS_TEXTURE_VALID:
        return "IsTextureValid";
    case KORRIN_HEADLESS_SET_TEXTURE_FILTER:
        return "SetTextureFilter";
    case KORRIN_HEADLESS_SET_TEXTURE_WRAP:
        return "SetTextureWrap";
    case KORRIN_HEADLESS_INIT_WINDOW:
        return "InitWindow";
    case KORRIN_HEADLESS_CLOSE_WINDOW:
        return "CloseWindow";
    default:
        return nullptr;
    }
}

int korrin_headless_live_count(void) {
    Locked locked;
    return live_textures;
}

int korrin_headless_stale_releases(void) {
    Locked locked;
    return stale_releases;
}

void korrin_headless_reset(void) {
    Locked locked;
    for (int i = 0; i < journal_count; ++i) {
        Entry &entry = journal[(journal_first + i) % journal_capacity];
        free(entry.file_name);
        entry.file_name = nullptr;
    }
    journal_first = 0;
    journal_count = 0;
    free(last_file_name);
    last_file_name = nullptr;
    stale_releases = 0;
    windowless_calls = 0;
}

int korrin_headless_texture_filter(unsigned int id) {
    Locked locked;
    const Slot *slot = live_slot(id);
    return slot != nullptr ? slot->filter : -1;
}

int korrin_headless_texture_wrap(unsigned int id) {
    Locked locked;
    const Slot *slot = live_slot(id);
    return slot != nullptr ? slot->wrap : -1;
}

long long korrin_headless_texture_pixel_bytes(unsigned int id) {
    Locked locked;
    const Slot *slot = live_slot(id);
    return slot != nullptr ? static_cast<long long>(slot->pixel_bytes) : -1;
}

const void *korrin_headless_texture_pixels(unsigned int id) {
    Locked locked;
    const Slot *slot = live_slot(id);
    return slot != nullptr ? slot->pixels : nullptr;
}

}  // extern "C"
