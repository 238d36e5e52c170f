// stb_image compiled into the backend. stb is third-party code and its
// warnings are not ours to fix: the build includes it as a system header.
#include <stdlib.h>

#include "decode.h"

// The formats raylib's LoadImage hands to stb; everything else stays out.
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_LINEAR
#define STBI_NO_FAILURE_STRINGS
// The texture keeps stb's buffer and frees it with free(), so stb must
// allocate with the C allocator whatever its defaults are.
#define STBI_MALLOC(size) malloc(size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

unsigned char *korrin_decode_image_file(const char *path, int *width, int *height, int *channels) {
    *width = 0;
    *height = 0;
    *channels = 0;
    unsigned char *pixels = stbi_load(path, width, height, channels, 0);
    if (pixels == nullptr || *width <= 0 || *height <= 0 || *channels < 1 || *channels > 4) {
        free(pixels);
        return nullptr;
    }
    return pixels;
}
