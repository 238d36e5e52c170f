// The raylib records that cross the boundary between korrin's modules, the
// companion modules and raylib itself. They are passed by value to and from
// raylib, so their field order and sizes are a binary interface: keep them
// exactly as raylib 6.0 lays them out.
#ifndef KORRIN_COMPANIONS_RECORDS_H
#define KORRIN_COMPANIONS_RECORDS_H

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
}  // extern "C"

static_assert(sizeof(Rectangle) == 16);
static_assert(sizeof(Image) == 24);
static_assert(sizeof(Texture) == 20);
#endif

#endif
