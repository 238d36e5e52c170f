/* The spellings korrin's public headers share, in C and C++ alike. Nothing
 * here needs Python, so that raylib's records can be used without it. */
#ifndef KORRIN_DEFS_H
#define KORRIN_DEFS_H

/* Table entries never throw. In C++ that is part of their type, so callers
 * through the table need not prepare for an exception. */
#ifdef __cplusplus
#define KORRIN_NOEXCEPT noexcept
#else
#define KORRIN_NOEXCEPT
#endif

#if defined(__cplusplus)
#define KORRIN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KORRIN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
#define KORRIN_STATIC_ASSERT(condition, message)
#endif

#endif
