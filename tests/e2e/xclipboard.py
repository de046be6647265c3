"""Reads the X clipboard as text: with xclip where it is installed, otherwise straight from the
X server (libX11 through ctypes), as xclip does: the owner converts it to UTF-8 into a property
of a window of ours."""

import ctypes
import shutil
import subprocess
import time

_SELECTION_NOTIFY = 31
_NONE = 0


def _x11():
    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XCreateSimpleWindow.restype = ctypes.c_ulong
    x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XConvertSelection.argtypes = [ctypes.c_void_p] + [ctypes.c_ulong] * 5
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XPending.argtypes = [ctypes.c_void_p]
    x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    x.XGetWindowProperty.argtypes = [
        ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
        ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
        ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
    x.XFree.argtypes = [ctypes.c_void_p]
    return x


def _read_with_xlib(display_name, timeout):
    x = _x11()
    display = x.XOpenDisplay(display_name.encode())
    if not display:
        raise RuntimeError("cannot open display %s" % display_name)
    try:
        window = x.XCreateSimpleWindow(display, x.XDefaultRootWindow(display), 0, 0, 1, 1, 0,
                                       0, 0)
        atom = lambda name: x.XInternAtom(display, name, 0)
        target = atom(b"LUNVAR_TEST_CLIPBOARD")
        x.XConvertSelection(display, atom(b"CLIPBOARD"), atom(b"UTF8_STRING"), target, window,
                            0)
        x.XFlush(display)
        event = (ctypes.c_long * 24)()  # an XEvent; XSelectionEvent's property is word 7
        deadline = time.monotonic() + timeout
        while True:
            if x.XPending(display):
                x.XNextEvent(display, event)
                if event[0] & 0xFFFFFFFF == _SELECTION_NOTIFY:
                    break
            elif time.monotonic() > deadline:
                return None
            else:
                time.sleep(0.02)
        if event[7] == _NONE:
            return None  # no owner, or no text
        kind, size, count, left = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), \
            ctypes.c_ulong()
        data = ctypes.c_void_p()
        x.XGetWindowProperty(display, window, target, 0, 1 << 20, 1, 0, ctypes.byref(kind),
                             ctypes.byref(size), ctypes.byref(count), ctypes.byref(left),
                             ctypes.byref(data))
        if not data.value:
            return None
        try:
            return ctypes.string_at(data.value, count.value).decode("utf-8", "replace")
        finally:
            x.XFree(data)
    finally:
        x.XCloseDisplay(display)


def clipboard_text(display_name, timeout=10):
    """The clipboard's text; None when nobody owns the clipboard or it holds no text."""
    if shutil.which("xclip"):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                env={"DISPLAY": display_name}, capture_output=True,
                                timeout=timeout)
        return result.stdout.decode("utf-8", "replace") if result.returncode == 0 else None
    return _read_with_xlib(display_name, timeout)
