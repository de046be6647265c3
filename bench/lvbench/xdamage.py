"""What a program hands the X server to draw, seen from the server: the DAMAGE extension on the
root window reports every rectangle that any drawing request (PutImage, ShmPutImage, CopyArea,
a GL present) changes on screen, whichever way the program draws. Only one program runs at a
time, so what is counted in its window is its own (and the window manager's frame, which does
not change during a call)."""

import ctypes
import select
import threading

_X11 = ctypes.CDLL("libX11.so.6")
_XD = ctypes.CDLL("libXdamage.so.1")
_X11.XOpenDisplay.restype = ctypes.c_void_p
_X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_X11.XDefaultRootWindow.restype = ctypes.c_ulong
_X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_X11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_X11.XPending.argtypes = [ctypes.c_void_p]
_X11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_X11.XFlush.argtypes = [ctypes.c_void_p]
_X11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_XD.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int)]
_XD.XDamageCreate.restype = ctypes.c_ulong
_XD.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
_REPORT_RAW_RECTANGLES = 0


class _DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong),
                ("damage", ctypes.c_ulong), ("level", ctypes.c_int), ("more", ctypes.c_int),
                ("timestamp", ctypes.c_ulong), ("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class Counts:
    """Totals since the counter started; differences of two give a window's figures."""

    def __init__(self, rects=0, pixels=0, paints=0, full=0):
        self.rects, self.pixels, self.paints, self.full = rects, pixels, paints, full

    def minus(self, other):
        return Counts(self.rects - other.rects, self.pixels - other.pixels,
                      self.paints - other.paints, self.full - other.full)


class DamageCounter:
    """Counts, from its own connection and thread: rectangles drawn, pixels in them, paints
    (the distinct server times, in ms, at which anything was drawn: one flush of a window
    lands within one) and paints that cover at least `full` pixels (a whole window's)."""

    def __init__(self, display_name, full=800 * 450 * 9 // 10):
        self.dpy = _X11.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError("cannot open %s" % display_name)
        base, err = ctypes.c_int(), ctypes.c_int()
        if not _XD.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(err)):
            raise RuntimeError("the X server has no DAMAGE extension")
        self.event = base.value  # XDamageNotify is the extension's first event
        _XD.XDamageCreate(self.dpy, _X11.XDefaultRootWindow(self.dpy), _REPORT_RAW_RECTANGLES)
        _X11.XFlush(self.dpy)
        self.full = full
        self.lock = threading.Lock()
        self.totals = Counts()
        self.stopping = False
        self.thread = threading.Thread(target=self.loop, daemon=True)
        self.thread.start()

    def loop(self):
        fd = _X11.XConnectionNumber(self.dpy)
        buf = ctypes.create_string_buffer(192)  # sizeof(XEvent)
        ev = ctypes.cast(buf, ctypes.POINTER(_DamageNotify)).contents
        last, area = None, 0
        while not self.stopping:
            select.select([fd], [], [], 0.2)
            while _X11.XPending(self.dpy):
                _X11.XNextEvent(self.dpy, buf)
                if ev.type != self.event:
                    continue
                pixels = ev.width * ev.height
                with self.lock:
                    t = self.totals
                    t.rects += 1
                    t.pixels += pixels
                    if ev.timestamp != last:
                        t.paints += 1
                        last, area = ev.timestamp, 0
                    before = area
                    area += pixels
                    if before < self.full <= area:
                        t.full += 1

    def now(self):
        with self.lock:
            t = self.totals
            return Counts(t.rects, t.pixels, t.paints, t.full)

    def stop(self):
        self.stopping = True
        self.thread.join(2)
        _X11.XCloseDisplay(self.dpy)
