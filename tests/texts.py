"""The fixed texts the suite holds korrin's native modules to, written out
literally: a text changed in the product fails the tests that use it here,
and test_texts.py holds the product's catalogue (korrin/texts.h) to this
table entry by entry.

TEXTS are the texts callers match; NOTES are messages for a person only.
Formats keep their C conversions ("%.200s", "%zd"); fill() fills them as
the C API would for the conversions they use."""

import re

TEXTS = {
    # Loading a module.
    "INTERPRETER_CHANGE": "Interpreter change detected - this module can only be loaded into one interpreter per process.",
    "ALREADY_IMPORTED": "Module '%s' has already been imported. Re-initialisation is not supported.",
    "VERSION_MISMATCH": "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
    "VERSION_DOES_NOT_MATCH": "does not match",
    # Binding a companion type and its native table.
    "NOT_A_TYPE": "%.200s.%.200s is not a type object",
    "SIZE_CHANGED": "%.200s.%.200s size changed, may indicate binary incompatibility. Expected %zd from C header, got %zd from PyObject",
    "INVALID_VTABLE": "invalid vtable found for imported type",
    "NOT_A_CAPSULE": "%.200s.%.200s.__pyx_vtable__ is not an unnamed capsule",
    "CANNOT_IMPORT_NAME": "cannot import name %S",
    # Arguments of Python-visible operations.
    "ARGCOUNT": "%.200s() takes %.8s %zd positional argument%.1s (%zd given)",
    "ARGCOUNT_EXACTLY": "exactly",
    "UNEXPECTED_KEYWORD": "%s() got an unexpected keyword argument '%U'",
    "MULTIPLE_VALUES": "%s() got multiple values for keyword argument '%U'",
    "KEYWORDS_NOT_STRINGS": "%.200s() keywords must be strings",
    "NEEDS_ARGUMENT_FORMAT": "%.200s() %s",
    "NEEDS_ARGUMENT": "needs an argument",
    "ARG_TYPE": "Argument '%.200s' has incorrect type (expected %.200s, got %.200s)",
    "WRONG_SELF": "descriptor '%.200s' for '%.100s' objects doesn't apply to a '%.100s' object",
    "PARTIALLY_INITIALIZED": "%s of partially initialized module '%U' cannot be used yet (most likely due to a circular import)",
    "NOT_READY": "%s cannot be used yet (most likely due to a circular import)",
    # Number conversions.
    "INT_OVERFLOW": "value too large to convert to int",
    "INTEGER_REQUIRED": "an integer is required",
    "INT_RETURNED_NON_INT": "__int__ returned non-int (type %.200s)",
    "INT_RETURNED_SUBCLASS": "__int__ returned non-int (type %.200s).  The ability to return an instance of a strict subclass of int is deprecated, and may be removed in a future version of Python.",
    # Records and their attributes.
    "PICKLING_REFUSED": "Pickling of struct members such as self._raw must be explicitly requested with @auto_pickle(True)",
    "PICKLING_SETUP": "Unable to initialize pickling for %.200s",
    "DELETION": "__del__",
    # Rect.
    "RECT_ARGCOUNT": "Rect expected 0, 1, 2, or 4 arguments, got %zd",
    "RECT_INIT": "Rect takes Vector2, Rect, Vector4, or list/tuple of length 4",
    "RECT_INIT_LENGTH": "list/tuple for rect must have 4 elements",
    "RECT_POSITION": "First argument must be a Vector2 or list/tuple of length 2",
    "RECT_SIZE": "Second argument must be a Vector2 or list/tuple of length 2",
    "POINT": "Point must be a Vector2, tuple, or list of length 2",
    "RECT_FOR_COLLISION": "rect for collision must be a Rect, Vector4, tuple, or list of length 4",
    "RECT_NEEDS_4": "rect needs 4 items",
    "POSITION_NEEDS_2": "position needs 2 items",
    "SIZE_NEEDS_2": "size needs 2 items",
    "POINT_NEEDS_2": "point needs 2 items",
    "CENTER_NEEDS_2": "center needs 2 items",
    "NONE_NOT_SUBSCRIPTABLE": "'NoneType' object is not subscriptable",
    "RECT_INDEX": "Rect index out of range",
    "SUBSCRIPT_DELETION": "Subscript deletion not supported by %.200s",
    # Texture.
    "NAME_NOT_DEFINED": "name '%U' is not defined",
    "NONE_HAS_NO_ATTRIBUTE": "'NoneType' object has no attribute '%.30s'",
    "ENCODE": "encode",
    "EMBEDDED_NULL": "embedded null character",
    "EXCEPTHOOK_MISSING": "sys.excepthook is missing\n",
    "EXCEPTHOOK_FAILED": "Error in sys.excepthook:\n",
    "ORIGINAL_EXCEPTION": "\nOriginal exception was:\n",
    # korrin.collide.
    "ITEM_PLACE": "%s[%zd]: %U",
    "ITEM_NOTE": "%s[%zd]",
    "NOT_A_RECT_ITEM": "%s[%zd]: expected %.200s, got %.200s",
    "A_SEQUENCE": "a sequence",
}

NOTES = {
    "ITEM_FAILED_SILENTLY": "%s[%zd] failed without an exception",
    "NO_DICTIONARY": "type %.200s has no dictionary",
}

_CONVERSION = re.compile(r"%(\.\d+)?(zd|d|s|U|S)")


def fill(name: str, *values) -> str:
    """TEXTS[name] filled with `values` as PyErr_Format fills it: a
    precision cuts a string, %U and %S take the str of an object."""
    values = iter(values)

    def one(match):
        precision, kind = match.groups()
        value = next(values)
        text = str(value)
        if kind in ("s", "U", "S") and precision:
            text = text[: int(precision[1:])]
        return text

    return _CONVERSION.sub(one, TEXTS[name])
