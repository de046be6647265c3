"""Reads pixels of a window straight from the X server (libX11 through ctypes)."""

import ctypes

_X11 = ctypes.CDLL("libX11.so.6")
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_X11.XGetImage.restype = ctypes.c_void_p
_X11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                           ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_X11.XGetPixel.restype = ctypes.c_ulong
_X11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
_X11.XDestroyImage.argtypes = [ctypes.c_void_p]
_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# Xlib's default handler ends the process on an error (a window gone, say); this one lets
# XGetImage return nothing instead.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)
_X11.XSetErrorHandler(_ignore_errors)
_Z_PIXMAP, _ALL_PLANES = 2, 0xFFFFFFFF


def colours(display_name, window, points):
    """The (r, g, b) of each (x, y) of the window, or None if X refused (no such window)."""
    display = _X11.XOpenDisplay(display_name.encode())
    if not display:
        return None
    try:
        width, height = max(x for x, _ in points) + 1, max(y for _, y in points) + 1
        image = _X11.XGetImage(display, window, 0, 0, width, height, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return None
        try:
            got = [_X11.XGetPixel(image, x, y) for x, y in points]
        finally:
            _X11.XDestroyImage(image)
        return [((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) for p in got]
    finally:
        _X11.XCloseDisplay(display)
