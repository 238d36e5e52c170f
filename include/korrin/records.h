/* The raylib records that cross the boundary between korrin's modules, the
 * companion modules, native modules built on korrin and raylib itself. They
 * are passed by value to and from raylib, so their field order and sizes are
 * a binary interface: keep them exactly as raylib 6.0 lays them out.
 *
 * A module that draws with raylib includes raylib.h first: its records are
 * then the ones used, and only their sizes are checked here. */
#ifndef KORRIN_RECORDS_H
#define KORRIN_RECORDS_H

#include "defs.h"

#ifndef RAYLIB_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Vector2 {
    float x;
    float y;
} Vector2;

typedef struct Rectangle {
    float x;
    float y;
    float width;
    float height;
} Rectangle;

typedef struct Image {
    void *data;
    int width;
    int height;
    int mipmaps;
    int format;
} Image;

typedef struct Texture {
    unsigned int id;
    int width;
    int height;
    int mipmaps;
    int format;
} Texture;

typedef Texture Texture2D;

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* RAYLIB_H */

KORRIN_STATIC_ASSERT(sizeof(Vector2) == 2 * sizeof(float), "Vector2 is raylib's");
KORRIN_STATIC_ASSERT(sizeof(Rectangle) == 4 * sizeof(float), "Rectangle is raylib's");
KORRIN_STATIC_ASSERT(sizeof(Image) == sizeof(void *) + 4 * sizeof(int), "Image is raylib's");
KORRIN_STATIC_ASSERT(sizeof(Texture) == 5 * sizeof(int), "Texture is raylib's");

#endif
