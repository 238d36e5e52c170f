// The one entry into stb_image the backend uses. stb is compiled into its own
// translation unit with its functions static, so none of its symbols can leak
// out of the library or clash with another copy of stb in the process.
#ifndef KORRIN_RAYLIB_DECODE_H
#define KORRIN_RAYLIB_DECODE_H

// Decodes an image file into 8-bit samples, keeping the file's channel count
// (1 to 4). Returns a buffer of width * height * channels bytes to be released
// with free(), or NULL when the file can't be read or decoded.
__attribute__((visibility("hidden"))) unsigned char *korrin_decode_image_file(const char *path,
                                                                              int *width,
                                                                              int *height,
                                                                              int *channels);

#endif
