// What the headless raylib backend reports to tests. Every texture call,
// and every opening and closing of the window, is logged, so tests can check
// what korrin asked of raylib without a GPU or a display. IsWindowReady and
// GetTime, which only read the window's state, are not logged. The API uses only ints, one plain struct and C strings, so that
// Python's ctypes can bind it without a compiler.
//
// The log keeps the most recent korrin_headless_journal_capacity() calls;
// older ones are dropped so a long test session can't exhaust memory.
// A returned string stays valid until korrin_headless_reset(), until its
// entry is dropped or, for the latest file name, until the next LoadTexture.
#ifndef KORRIN_RAYLIB_JOURNAL_H
#define KORRIN_RAYLIB_JOURNAL_H

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

enum KorrinHeadlessFunction {
    KORRIN_HEADLESS_LOAD_TEXTURE = 1,
    KORRIN_HEADLESS_LOAD_TEXTURE_FROM_IMAGE = 2,
    KORRIN_HEADLESS_UNLOAD_TEXTURE = 3,
    KORRIN_HEADLESS_IS_TEXTURE_VALID = 4,
    KORRIN_HEADLESS_SET_TEXTURE_FILTER = 5,
    KORRIN_HEADLESS_SET_TEXTURE_WRAP = 6,
    KORRIN_HEADLESS_INIT_WINDOW = 7,
    KORRIN_HEADLESS_CLOSE_WINDOW = 8,
};

// Eight 32-bit ints, no padding.
typedef struct KorrinHeadlessCall {
    // A KorrinHeadlessFunction code.
    int function;
    // The record the call returned (the two loads) or was given (the rest).
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
    // The filter or wrap mode passed; for LoadTextureFromImage 1 if the
    // image had a data pointer, else 0; for CloseWindow the number of live
    // textures that died with the window; 0 for the other calls.
    int argument;
    // The loads: 1 if a texture was created. UnloadTexture: 1 if a live
    // texture was destroyed (so a nonzero id with 0 is a stale release).
    // IsTextureValid: its result. The setters: 1 if the mode was recorded
    // on a live texture (modes raylib doesn't know are not). InitWindow and
    // CloseWindow: 1 if the window opened or closed (0 if it already was).
    int outcome;
} KorrinHeadlessCall;

int korrin_headless_journal_capacity(void);

// The number of calls kept, at most the capacity.
int korrin_headless_call_count(void);

// Copies the call at index (0 is the oldest kept, negative indexes count back
// from the newest) into *out. Returns 1, or 0 if there is no such call.
int korrin_headless_call(int index, KorrinHeadlessCall *out);

// The file name a LoadTexture call at that index was given, or NULL for
// another function, a NULL name or no such call.
const char *korrin_headless_call_file_name(int index);

// The file name given to the latest LoadTexture since the last reset, or NULL
// if there was none or it was given NULL.
const char *korrin_headless_last_file_name(void);

// "LoadTexture", "UnloadTexture", ... for a KorrinHeadlessFunction code, or
// NULL for any other number.
const char *korrin_headless_function_name(int function);

// Textures created and not yet destroyed. A reset leaves them alone.
int korrin_headless_live_count(void);

// UnloadTexture calls with a nonzero id that was not live, since the last
// reset.
int korrin_headless_stale_releases(void);

// Texture calls that would reach the GPU (the loads, UnloadTexture and the
// setters) made while no window was open, since the last reset. raylib's
// desktop platform crashes on the setters and releases then: its GL
// functions are not loaded before a window opens, nor after it closed.
int korrin_headless_windowless_calls(void);

// Clears the log, the latest file name, and the stale release and windowless
// call counts.
void korrin_headless_reset(void);

// The window. It is open when the library loads, as if a program had called
// InitWindow first. CloseWindow closes it as raylib's does: the graphics
// context goes, and with it every texture (live counts drop to 0), and the
// next window's context hands out ids from 1 again. InitWindow opens a
// window when none is open (its size and title are ignored) and restarts its
// clock. Both are logged.
void InitWindow(int width, int height, const char *title);
void CloseWindow(void);

// raylib's trace log, for the messages raylib writes about textures (each
// load, each release of a nonzero id, a load with no window) and about the
// window opening and closing, word for word. Unlike raylib, the backend
// writes nothing without a callback.
typedef void (*TraceLogCallback)(int logLevel, const char *text, va_list args);
void SetTraceLogCallback(TraceLogCallback callback);
void SetTraceLogLevel(int logLevel);

// The window's clock, which GetTime reads: the seconds since the window
// opened. It moves only when a test moves it, so that runs repeat exactly.
void korrin_headless_advance_clock(double seconds);

// The filter or wrap mode of the live texture with that id (0, raylib's
// point filter and repeat wrap, until set), or -1 if no such texture is live.
int korrin_headless_texture_filter(unsigned int id);
int korrin_headless_texture_wrap(unsigned int id);

// The size of the pixel copy held by the live texture with that id (0 if it
// holds none), or -1 if no such texture is live.
long long korrin_headless_texture_pixel_bytes(unsigned int id);

// The held pixels of the live texture with that id, or NULL if it holds none
// or is not live. Valid until the texture is destroyed.
const void *korrin_headless_texture_pixels(unsigned int id);

#ifdef __cplusplus
}
#endif

#endif
