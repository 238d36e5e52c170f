// Which window a texture belongs to. raylib's texture calls reach the GPU
// through the graphics context of the window open at the time: with none
// open (before InitWindow, after CloseWindow) its desktop platform calls GL
// functions that are not loaded, and crashes; and a window opened after
// another starts a new context, whose ids start from 1 again, so a record
// from the first window may name another texture of the second.
//
// raylib tells no window from another, so the module counts them itself,
// as epochs. An epoch ends when a texture operation finds
//   - no window open;
//   - the window's clock (GetTime, the seconds since InitWindow) earlier
//     than an operation of this epoch saw it: the window was opened again;
//   - a handle of this epoch still holding the id that raylib has just
//     given a new texture: in one context the ids of live textures are
//     unique, so this is another one.
// Each handle records the epoch its texture was made in; a handle of an
// earlier epoch, or of none, never hands its record to raylib again.
//
// What this cannot see: a window closed and opened again with no texture
// operation in between, whose clock has passed the last one the old window
// showed, until korrin loads an id that a handle of the old window holds.
// Until then a handle of the old window may name a texture of the new one
// that korrin did not load (raylib's own, or one loaded by other means).
#ifndef KORRIN_TEXTURE_TEXTURE_WINDOW_H
#define KORRIN_TEXTURE_TEXTURE_WINDOW_H

#include <cstdint>

#include "texture_object.h"

namespace korrin::texture::window {

// The epoch of a handle whose texture belongs to no window: nothing of it
// reaches raylib but IsTextureValid.
inline constexpr uint32_t none = 0;

// The epoch of the window open now, or `none` when no window is open.
uint32_t open() noexcept;

// Whether a handle of `epoch` may hand its record to raylib now.
bool current(uint32_t epoch) noexcept;

// Makes room to note one more handle, so that `take` cannot fail. False
// with MemoryError set.
bool reserve() noexcept;

// The epoch of a handle that has just taken over the texture of its record;
// `none` when no window is open. Needs a `reserve` first. The handle is
// noted until `forget`, so that a later texture given the same id shows
// whether the handle still holds it.
uint32_t take(TextureObject *self) noexcept;

// The handle is being freed: it holds nothing any more.
void forget(TextureObject *self) noexcept;

// Empties the handle's record. Without the global interpreter lock another
// thread's `take` may be reading this handle's id meanwhile, outside the
// handle's own lock, so the id is written as one word, which is what that
// read takes (a relaxed atomic: on x86-64 a plain store).
inline void clear(TextureObject *self) noexcept
{
    __atomic_store_n(&self->_raw.id, 0u, __ATOMIC_RELAXED);
    self->_raw.width = 0;
    self->_raw.height = 0;
    self->_raw.mipmaps = 0;
    self->_raw.format = 0;
}

}  // namespace korrin::texture::window

#endif
