// A test-only module that reads raylib's trace log: raylib writes a line for
// every texture it loads and every release of a nonzero id, and for the
// window opening and closing, so the log is the library's own account of
// which textures live. The headless backend writes the same lines.
//
//     raylib_log.listen(address)   # SetTraceLogCallback's address: listen from now on
//     raylib_log.events()          # [("load", id, width, height, format, mipmaps),
//                                  #  ("unload", id, was_live), ("init",), ("close",),
//                                  #  ("warning", text)], since the last clear()
//     raylib_log.clear()           # forget the events (not what is live)
//     raylib_log.live()            # textures loaded and not released nor gone with a window
//     raylib_log.is_live(id)       # whether the texture with that id is one of them
//     raylib_log.stale()           # releases of an id that was not live, in all
//     raylib_log.print_at_exit()   # every event since the last clear() on stdout,
//                                  # once the interpreter has finished
//
// The callback runs inside raylib's calls, which korrin makes from anywhere
// (a deallocation, a finalizer, an allocation made to fail): it runs no
// Python code and allocates nothing, so it cannot fail or change what it
// observes.
#include <Python.h>

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

using TraceLogCallback = void (*)(int, const char *, va_list);
using SetTraceLogCallback = void (*)(TraceLogCallback);

constexpr int log_warning = 4;

enum Kind { load, unload, init, close, warning };

struct Event {
    Kind kind;
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    bool was_live;
    char text[120];  // the format's name, or the warning
};

constexpr int capacity = 1 << 14;
// GL hands out small ids; anything beyond this is counted, not tracked.
constexpr unsigned int tracked_ids = 1u << 20;

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
Event events[capacity];
int first;
int count;
unsigned char live_ids[tracked_ids];
long live_count;
long stale_count;

struct Held {
    Held() { pthread_mutex_lock(&lock); }
    ~Held() { pthread_mutex_unlock(&lock); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

// As much of `text` as fits, cut short without a word.
void copy_text(char (&out)[sizeof Event::text], const char *text)
{
    size_t length = strnlen(text, sizeof out - 1);
    memcpy(out, text, length);
    out[length] = '\0';
}

Event &next_event()
{
    int at;
    if (count == capacity) {
        at = first;
        first = (first + 1) % capacity;
    } else {
        at = (first + count) % capacity;
        ++count;
    }
    events[at] = Event{};
    return events[at];
}

void note_load(unsigned int id, int width, int height, const char *format, int mipmaps)
{
    Event &event = next_event();
    event = Event{load, id, width, height, mipmaps, false, {}};
    copy_text(event.text, format);
    if (id < tracked_ids && !live_ids[id]) {
        live_ids[id] = 1;
        ++live_count;
    }
}

void note_unload(unsigned int id)
{
    bool was_live = id < tracked_ids && live_ids[id];
    if (was_live) {
        live_ids[id] = 0;
        --live_count;
    } else {
        ++stale_count;
    }
    next_event() = Event{unload, id, 0, 0, 0, was_live, {}};
}

void heard(int level, const char *format, va_list args)
{
    char line[512];
    vsnprintf(line, sizeof line, format, args);
    Held held;
    unsigned int id;
    int width, height, mipmaps;
    char name[64];
    if (sscanf(line, "TEXTURE: [ID %u] Texture loaded successfully (%dx%d | %63[^ ] | %d mipmaps)",
               &id, &width, &height, name, &mipmaps) == 5) {
        note_load(id, width, height, name, mipmaps);
    } else if (sscanf(line, "TEXTURE: [ID %u] Unloaded texture data from VRAM (GPU%c", &id, name) ==
               2) {
        note_unload(id);
    } else if (strcmp(line, "Window closed successfully") == 0) {
        // Every texture of the window went with its graphics context.
        memset(live_ids, 0, sizeof live_ids);
        live_count = 0;
        next_event().kind = close;
    } else if (strncmp(line, "Initializing raylib ", 20) == 0) {
        next_event().kind = init;
    } else if (level >= log_warning) {
        Event &event = next_event();
        event.kind = warning;
        copy_text(event.text, line);
    }
}

const Event &event_at(int index) { return events[(first + index) % capacity]; }

int format_event(const Event &event, char *out, size_t size)
{
    switch (event.kind) {
    case load:
        return snprintf(out, size, "load %u %dx%d %s %d\n", event.id, event.width, event.height,
                        event.text, event.mipmaps);
    case unload:
        return snprintf(out, size, "unload %u %s\n", event.id, event.was_live ? "live" : "stale");
    case init:
        return snprintf(out, size, "init\n");
    case close:
        return snprintf(out, size, "close\n");
    case warning:
        return snprintf(out, size, "warning %s\n", event.text);
    }
    return 0;
}

void print_events()
{
    Held held;
    for (int index = 0; index < count; ++index) {
        char line[256];
        int length = format_event(event_at(index), line, sizeof line);
        if (length > 0 && write(1, line, static_cast<size_t>(length)) < 0) {
            return;
        }
    }
}

PyObject *listen(PyObject *, PyObject *address)
{
    void *pointer = PyLong_AsVoidPtr(address);
    if (pointer == nullptr) {
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_ValueError, "listen() needs SetTraceLogCallback's address");
        }
        return nullptr;
    }
    reinterpret_cast<SetTraceLogCallback>(pointer)(heard);
    Py_RETURN_NONE;
}

PyObject *event_tuple(const Event &event)
{
    switch (event.kind) {
    case load:
        return Py_BuildValue("(sIiisi)", "load", event.id, event.width, event.height, event.text,
                             event.mipmaps);
    case unload:
        return Py_BuildValue("(sIO)", "unload", event.id, event.was_live ? Py_True : Py_False);
    case init:
        return Py_BuildValue("(s)", "init");
    case close:
        return Py_BuildValue("(s)", "close");
    case warning:
        return Py_BuildValue("(ss)", "warning", event.text);
    }
    return nullptr;
}

PyObject *list_events(PyObject *, PyObject *)
{
    // Copied out first: building the tuples may call into raylib (a
    // collection that frees a texture), which would wait for the lock.
    static Event copy[capacity];
    int copied;
    {
        Held held;
        copied = count;
        for (int index = 0; index < count; ++index) {
            copy[index] = event_at(index);
        }
    }
    PyObject *list = PyList_New(copied);
    if (list == nullptr) {
        return nullptr;
    }
    for (int index = 0; index < copied; ++index) {
        PyObject *item = event_tuple(copy[index]);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, index, item);
    }
    return list;
}

PyObject *clear(PyObject *, PyObject *)
{
    Held held;
    first = 0;
    count = 0;
    Py_RETURN_NONE;
}

PyObject *live(PyObject *, PyObject *)
{
    Held held;
    return PyLong_FromLong(live_count);
}

PyObject *is_live(PyObject *, PyObject *id)
{
    unsigned long value = PyLong_AsUnsignedLong(id);
    if (value == static_cast<unsigned long>(-1) && PyErr_Occurred()) {
        return nullptr;
    }
    Held held;
    return PyBool_FromLong(value < tracked_ids && live_ids[value]);
}

PyObject *stale(PyObject *, PyObject *)
{
    Held held;
    return PyLong_FromLong(stale_count);
}

PyObject *print_at_exit(PyObject *, PyObject *)
{
    if (Py_AtExit(print_events) < 0) {
        PyErr_SetString(PyExc_RuntimeError, "no room for another exit function");
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"listen",        listen,        METH_O,      nullptr},
    {"events",        list_events,   METH_NOARGS, nullptr},
    {"clear",         clear,         METH_NOARGS, nullptr},
    {"live",          live,          METH_NOARGS, nullptr},
    {"is_live",       is_live,       METH_O,      nullptr},
    {"stale",         stale,         METH_NOARGS, nullptr},
    {"print_at_exit", print_at_exit, METH_NOARGS, nullptr},
    {nullptr,         nullptr,       0,           nullptr}  // sentinel
};

PyModuleDef module_def = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "raylib_log",
    .m_doc = nullptr,
    .m_size = -1,
    .m_methods = methods,
};

}  // namespace

PyMODINIT_FUNC PyInit_raylib_log(void)
{
    PyObject *module = PyModule_Create(&module_def);
#ifdef Py_GIL_DISABLED
    // Its state has a lock of its own: raylib may call in from any thread.
    if (module != nullptr && PyUnstable_Module_SetGIL(module, Py_MOD_GIL_NOT_USED) < 0) {
        Py_DECREF(module);
        return nullptr;
    }
#endif
    return module;
}
