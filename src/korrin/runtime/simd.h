// Which instructions the hot loops are written with: SSE2 on x86-64, which
// every such processor has, and plain C++ everywhere else or when the build
// asks for it (CMake's KORRIN_PORTABLE, which defines the macro of that
// name). Both paths make the same IEEE operations in the same precisions,
// so they give the same answers bit for bit.
//
//     #if KORRIN_SSE2
//     ... _mm_cmpgt_pd ...
//     #else
//     ... a > b && c > d ...
//     #endif
#ifndef KORRIN_RUNTIME_SIMD_H
#define KORRIN_RUNTIME_SIMD_H

#include <cfloat>

#if defined(__SSE2__) && !defined(KORRIN_PORTABLE)
#define KORRIN_SSE2 1
#define KORRIN_SIMD_PATH "sse2"
#include <emmintrin.h>
#else
#define KORRIN_SSE2 0
#define KORRIN_SIMD_PATH "portable"
#endif

// The portable path rounds every float sum to 32 bits as the SSE2 one does;
// a target that evaluates float arithmetic in a wider format (x87) would
// not.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "korrin needs float arithmetic evaluated in its own precision (FLT_EVAL_METHOD 0)"
#endif

namespace korrin::rt {

// The path a module was built with, kept in its binary so that a test can
// read which one a build chose. `retain` keeps it from a linker that drops
// unreferenced sections (zig's, when it optimises).
[[gnu::used, gnu::retain]] inline constexpr char simd_path[] =
    "korrin simd path: " KORRIN_SIMD_PATH;

}  // namespace korrin::rt

#endif
