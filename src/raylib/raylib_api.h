// The raylib 6.0 functions korrin.texture.texture calls, declared with the
// project's own records. Both the headless backend and a real libraylib.so.600
// provide them with C linkage; records travel by value. IsWindowReady and
// GetTime tell the module whether a window (and so a graphics context) is
// open, and since when: raylib's texture calls reach the GPU through it.
#ifndef KORRIN_RAYLIB_API_H
#define KORRIN_RAYLIB_API_H

#include "korrin/records.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

Texture2D LoadTexture(const char *fileName);
Texture2D LoadTextureFromImage(Image image);
void UnloadTexture(Texture2D texture);
bool IsTextureValid(Texture2D texture);
void SetTextureFilter(Texture2D texture, int filter);
void SetTextureWrap(Texture2D texture, int wrap);
bool IsWindowReady(void);
double GetTime(void);

#ifdef __cplusplus
}
#endif

#endif
