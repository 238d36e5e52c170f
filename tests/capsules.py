"""Reading capsules from Python, as a native caller would see them."""

import ctypes

_get_name = ctypes.PYFUNCTYPE(ctypes.c_char_p, ctypes.py_object)(("PyCapsule_GetName", ctypes.pythonapi))
_get_pointer = ctypes.PYFUNCTYPE(ctypes.c_void_p, ctypes.py_object, ctypes.c_char_p)(
    ("PyCapsule_GetPointer", ctypes.pythonapi)
)


def capsule_name(capsule):
    """The capsule's name as bytes, or None for an unnamed capsule."""
    return _get_name(capsule)


def capsule_pointer(capsule):
    """The pointer of an unnamed capsule."""
    return _get_pointer(capsule, None) or 0
