"""What X says of a window: where it is, its properties, its frame, its name."""

import re

from proctools import wait_until


def geometry(display, window):
    """Client area of a window in root coordinates: x, y, width, height."""
    out = display.run("xwininfo", "-id", str(window)).stdout
    field = lambda name: int(re.search(r"%s:\s+(-?\d+)" % re.escape(name), out).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def screen_size(display):
    out = display.run("xwininfo", "-root").stdout
    return (int(re.search(r"Width:\s+(\d+)", out).group(1)),
            int(re.search(r"Height:\s+(\d+)", out).group(1)))


def cardinals(display, window, prop):
    """The numbers of a CARDINAL-like property, or None when it is not set."""
    # An explicit format, or xprop draws icons as text art.
    out = display.xprop("-id", str(window), "-notype", "-len", "100000000", "-f", prop, "32c",
                        " = $0+", prop)
    if "=" not in out:
        return None
    return [int(v, 0) for v in out.split("=", 1)[1].replace(",", " ").split()]


def frame_extents(display, window):
    """left, right, top, bottom of the window manager's frame (set once the frame is there)."""
    return wait_until(lambda: cardinals(display, window, "_NET_FRAME_EXTENTS"), 10)


def described(display, windows):
    """Windows with their names, for messages."""
    return {w: display.run("xdotool", "getwindowname", str(w)).stdout.strip() for w in windows}
