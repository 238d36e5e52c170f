// The window epochs (window.h): the count itself, and the live handles of
// the current epoch that took over a texture, in an open-addressing set.
#include "window.h"

#include <Python.h>

#include <cassert>
#include <cstddef>
#include <cstdint>

#include "raylib/raylib_api.h"

namespace korrin::texture::window {

namespace {

// Process-wide, like the rest of the module's state. The interpreter's lock
// guards it; a build without one takes this module's own.
#ifdef Py_GIL_DISABLED
PyMutex state_lock;

struct Held {
    Held() { PyMutex_Lock(&state_lock); }
    ~Held() { PyMutex_Unlock(&state_lock); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};
#else
struct Held {
    Held() noexcept {}
};
#endif

uint32_t epoch = 1;
// Whether an operation has seen this epoch's window open, and its clock then.
bool seen;
double clock_seen;

// The handles that took over a texture in this epoch and are not freed yet;
// null marks a free slot. Linear probing over a power-of-two capacity, at
// most half full. A handle stays here after its release, with its record
// cleared: what matters is the id it holds now, which a native caller may
// also have cleared by moving the record to another handle.
TextureObject **handles;
size_t capacity;
size_t count;

size_t home(const TextureObject *self)
{
    // Fibonacci hashing of the address, without the bits alignment fixes.
    auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(self)) >> 4;
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15u) >> 32) & (capacity - 1);
}

size_t find(const TextureObject *self)
{
    size_t at = home(self);
    while (handles[at] != nullptr && handles[at] != self) {
        at = (at + 1) & (capacity - 1);
    }
    return at;
}

void insert(TextureObject *self)
{
    assert(count + 1 < capacity && "reserve() makes the room first");
    size_t at = find(self);
    if (handles[at] == nullptr) {
        handles[at] = self;
        ++count;
    }
}

void remove(const TextureObject *self)
{
    if (capacity == 0) {
        return;
    }
    size_t hole = find(self);
    if (handles[hole] == nullptr) {
        return;
    }
    handles[hole] = nullptr;
    --count;
    // Moves back every handle of the run after the hole that the hole now
    // cuts off from its home slot.
    for (size_t at = (hole + 1) & (capacity - 1); handles[at] != nullptr;
         at = (at + 1) & (capacity - 1)) {
        size_t wanted = home(handles[at]);
        bool cut_off =
            hole < at ? (wanted <= hole || wanted > at) : (wanted <= hole && wanted > at);
        if (cut_off) {
            handles[hole] = handles[at];
            handles[at] = nullptr;
            hole = at;
        }
    }
}

// Whether a noted handle other than `self` holds `id`.
bool held_elsewhere(const TextureObject *self, uint32_t id)
{
    for (size_t at = 0; at < capacity; ++at) {
        // Read as one word: its handle may be releasing it meanwhile on
        // another thread, under that handle's lock (clear in window.h).
        if (handles[at] != nullptr && handles[at] != self &&
            __atomic_load_n(&handles[at]->_raw.id, __ATOMIC_RELAXED) == id) {
            return true;
        }
    }
    return false;
}

void end_epoch()
{
    epoch = epoch + 1 == none ? none + 1 : epoch + 1;
    seen = false;
    for (size_t at = 0; at < capacity; ++at) {
        handles[at] = nullptr;
    }
    count = 0;
}

uint32_t open_held()
{
    if (!IsWindowReady()) {
        if (seen) {
            end_epoch();
        }
        return none;
    }
    double clock = GetTime();
    if (seen && clock < clock_seen) {
        end_epoch();
    }
    seen = true;
    clock_seen = clock;
    return epoch;
}

}  // namespace

uint32_t open() noexcept
{
    Held held;
    return open_held();
}

bool current(uint32_t handle_epoch) noexcept
{
    Held held;
    return handle_epoch != none && open_held() == handle_epoch;
}

namespace {

// Doubles the set's room, keeping every handle. False, with nothing
// changed, when there is no memory for it.
bool grow()
{
    size_t grown = capacity == 0 ? 64 : capacity * 2;
    auto *table = static_cast<TextureObject **>(PyMem_RawCalloc(grown, sizeof(TextureObject *)));
    if (table == nullptr) {
        return false;
    }
    TextureObject **old = handles;
    size_t old_capacity = capacity;
    handles = table;
    capacity = grown;
    count = 0;
    for (size_t at = 0; at < old_capacity; ++at) {
        if (old[at] != nullptr) {
            insert(old[at]);
        }
    }
    PyMem_RawFree(old);
    return true;
}

}  // namespace

bool reserve() noexcept
{
    Held held;
    // Room for one more, and for a few that other threads may take meanwhile.
    if ((count + 8) * 2 <= capacity || grow()) {
        return true;
    }
    PyErr_NoMemory();
    return false;
}

uint32_t take(TextureObject *self) noexcept
{
    Held held;
    uint32_t now = open_held();
    uint32_t id = self->_raw.id;
    if (now == none || id == 0) {
        return now;
    }
    if (held_elsewhere(self, id)) {
        // That handle's texture is gone from this context: the window is
        // another one.
        end_epoch();
        seen = true;
        now = epoch;
    }
    // More threads than reserve() left room for may have loaded at once:
    // the set then grows here, and if it cannot, this handle goes unnoted
    // rather than fill it (its later ids are then not compared).
    if ((count + 1) * 2 <= capacity || grow()) {
        insert(self);
    }
    return now;
}

void forget(TextureObject *self) noexcept
{
    Held held;
    remove(self);
}

}  // namespace korrin::texture::window
