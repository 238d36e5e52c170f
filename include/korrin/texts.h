/* Every fixed text korrin's native modules raise or warn with: error
 * messages, their printf-style formats, and the fixed words they are filled
 * with. The code names a text here and never spells it out, so a text has
 * one place; the test suite keeps its own literal copy (tests/texts.py) and
 * holds this header to it.
 *
 * Each text is one of two kinds:
 *
 * - KORRIN_TEXT_...: callers match it. Code written against korrin (and
 *   against the Python and extension conventions korrin follows) catches
 *   these errors by their words, so a change here is a change of behaviour
 *   that callers see.
 * - KORRIN_NOTE_...: a message for a person, which no caller should match;
 *   it may be reworded.
 *
 * Plain string literals, so that C and C++ alike can use them, a format
 * still meets the compiler's format checks, and two may be joined. */
#ifndef KORRIN_TEXTS_H
#define KORRIN_TEXTS_H

/* Loading a module. */
#define KORRIN_TEXT_INTERPRETER_CHANGE                                       \
    "Interpreter change detected - this module can only be loaded into one " \
    "interpreter per process."
#define KORRIN_TEXT_ALREADY_IMPORTED \
    "Module '%s' has already been imported. Re-initialisation is not supported."
#define KORRIN_TEXT_VERSION_MISMATCH \
    "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d"
#define KORRIN_TEXT_VERSION_DOES_NOT_MATCH "does not match"

/* Binding a companion type and its native table. */
#define KORRIN_TEXT_NOT_A_TYPE "%.200s.%.200s is not a type object"
#define KORRIN_TEXT_SIZE_CHANGED                                        \
    "%.200s.%.200s size changed, may indicate binary incompatibility. " \
    "Expected %zd from C header, got %zd from PyObject"
#define KORRIN_TEXT_INVALID_VTABLE "invalid vtable found for imported type"
#define KORRIN_TEXT_NOT_A_CAPSULE "%.200s.%.200s.__pyx_vtable__ is not an unnamed capsule"
#define KORRIN_TEXT_CANNOT_IMPORT_NAME "cannot import name %S"

/* Arguments of Python-visible operations: Python's own wording. */
#define KORRIN_TEXT_ARGCOUNT "%.200s() takes %.8s %zd positional argument%.1s (%zd given)"
#define KORRIN_TEXT_ARGCOUNT_EXACTLY "exactly"
#define KORRIN_TEXT_UNEXPECTED_KEYWORD "%s() got an unexpected keyword argument '%U'"
#define KORRIN_TEXT_MULTIPLE_VALUES "%s() got multiple values for keyword argument '%U'"
#define KORRIN_TEXT_KEYWORDS_NOT_STRINGS "%.200s() keywords must be strings"
#define KORRIN_TEXT_NEEDS_ARGUMENT_FORMAT "%.200s() %s"
#define KORRIN_TEXT_NEEDS_ARGUMENT "needs an argument"
#define KORRIN_TEXT_ARG_TYPE "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)"
#define KORRIN_TEXT_WRONG_SELF \
    "descriptor '%.200s' for '%.100s' objects doesn't apply to a '%.100s' object"
#define KORRIN_TEXT_PARTIALLY_INITIALIZED                                      \
    "%s of partially initialized module '%U' cannot be used yet (most likely " \
    "due to a circular import)"
#define KORRIN_TEXT_NOT_READY "%s cannot be used yet (most likely due to a circular import)"

/* Number conversions: the interpreter's own wording. */
#define KORRIN_TEXT_INT_OVERFLOW "value too large to convert to int"
#define KORRIN_TEXT_INTEGER_REQUIRED "an integer is required"
#define KORRIN_TEXT_INT_RETURNED_NON_INT "__int__ returned non-int (type %.200s)"
#define KORRIN_TEXT_INT_RETURNED_SUBCLASS                                     \
    "__int__ returned non-int (type %.200s).  The ability to return an "      \
    "instance of a strict subclass of int is deprecated, and may be removed " \
    "in a future version of Python."

/* Records and their attributes. */
#define KORRIN_TEXT_PICKLING_REFUSED                                   \
    "Pickling of struct members such as self._raw must be explicitly " \
    "requested with @auto_pickle(True)"
#define KORRIN_TEXT_PICKLING_SETUP "Unable to initialize pickling for %.200s"
#define KORRIN_TEXT_DELETION "__del__"

/* Rect. */
#define KORRIN_TEXT_RECT_ARGCOUNT "Rect expected 0, 1, 2, or 4 arguments, got %zd"
#define KORRIN_TEXT_RECT_INIT "Rect takes Vector2, Rect, Vector4, or list/tuple of length 4"
#define KORRIN_TEXT_RECT_INIT_LENGTH "list/tuple for rect must have 4 elements"
#define KORRIN_TEXT_RECT_POSITION "First argument must be a Vector2 or list/tuple of length 2"
#define KORRIN_TEXT_RECT_SIZE "Second argument must be a Vector2 or list/tuple of length 2"
#define KORRIN_TEXT_POINT "Point must be a Vector2, tuple, or list of length 2"
#define KORRIN_TEXT_RECT_FOR_COLLISION \
    "rect for collision must be a Rect, Vector4, tuple, or list of length 4"
#define KORRIN_TEXT_RECT_NEEDS_4 "rect needs 4 items"
#define KORRIN_TEXT_POSITION_NEEDS_2 "position needs 2 items"
#define KORRIN_TEXT_SIZE_NEEDS_2 "size needs 2 items"
#define KORRIN_TEXT_POINT_NEEDS_2 "point needs 2 items"
#define KORRIN_TEXT_CENTER_NEEDS_2 "center needs 2 items"
#define KORRIN_TEXT_NONE_NOT_SUBSCRIPTABLE "'NoneType' object is not subscriptable"
#define KORRIN_TEXT_RECT_INDEX "Rect index out of range"
#define KORRIN_TEXT_SUBSCRIPT_DELETION "Subscript deletion not supported by %.200s"

/* Texture. */
#define KORRIN_TEXT_NAME_NOT_DEFINED "name '%U' is not defined"
#define KORRIN_TEXT_NONE_HAS_NO_ATTRIBUTE "'NoneType' object has no attribute '%.30s'"
#define KORRIN_TEXT_ENCODE "encode"
#define KORRIN_TEXT_EMBEDDED_NULL "embedded null character"
/* The interpreter's own display of an uncaught error, for a texture
 * released with an error pending. */
#define KORRIN_TEXT_EXCEPTHOOK_MISSING "sys.excepthook is missing\n"
#define KORRIN_TEXT_EXCEPTHOOK_FAILED "Error in sys.excepthook:\n"
#define KORRIN_TEXT_ORIGINAL_EXCEPTION "\nOriginal exception was:\n"

/* korrin.collide: an item's error gains its place first, "rects[3]: "
 * followed by the text the methods raise for it. */
#define KORRIN_TEXT_ITEM_PLACE "%s[%zd]: %U"
#define KORRIN_TEXT_ITEM_NOTE "%s[%zd]"
#define KORRIN_TEXT_NOT_A_RECT_ITEM "%s[%zd]: expected %.200s, got %.200s"
#define KORRIN_TEXT_A_SEQUENCE "a sequence"

/* For a person only. */
#define KORRIN_NOTE_ITEM_FAILED_SILENTLY "%s[%zd] failed without an exception"
#define KORRIN_NOTE_NO_DICTIONARY "type %.200s has no dictionary"

#endif
