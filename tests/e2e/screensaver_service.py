"""A stand-in for the session's screen saver service, for the screen saver tests.

python3 screensaver_service.py <bus address> <record file>: owns org.freedesktop.ScreenSaver,
answers Inhibit with a new cookie, and records every call and every client that leaves the bus,
one JSON object a line. Needs python3-dbus and python3-gi.
"""

import sys

import dbus
import dbus.service

import bus_service

SERVICE = "org.freedesktop.ScreenSaver"
PATH = "/org/freedesktop/ScreenSaver"
# Cookies start here, so that a cookie the program made up would not match by chance.
FIRST_COOKIE = 4242


def export(bus, write):
    class ScreenSaver(dbus.service.Object):
        cookie = FIRST_COOKIE

        @dbus.service.method(SERVICE, in_signature="ss", out_signature="u",
                             sender_keyword="sender")
        def Inhibit(self, application, reason, sender=None):
            ScreenSaver.cookie += 1
            write(call="Inhibit", args=[str(application), str(reason)], sender=str(sender),
                  cookie=ScreenSaver.cookie)
            return dbus.UInt32(ScreenSaver.cookie)

        @dbus.service.method(SERVICE, in_signature="u", out_signature="",
                             sender_keyword="sender")
        def UnInhibit(self, cookie, sender=None):
            write(call="UnInhibit", args=[int(cookie)], sender=str(sender))

    def owner_changed(name, old, new):
        if name.startswith(":") and old and not new:
            write(call="gone", sender=str(name))

    bus.add_signal_receiver(owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")
    # Exported on the bus name, which the object then keeps owned.
    ScreenSaver(dbus.service.BusName(SERVICE, bus), PATH)


if __name__ == "__main__":
    bus_service.serve(sys.argv[1], sys.argv[2], export)
