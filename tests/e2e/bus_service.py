"""What the stand-in services on the tests' session bus share: the connection, the record
they write and the main loop. Needs python3-dbus and python3-gi."""

import json

import dbus
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib


def serve(address, record, export):
    """Connects to the bus at `address`, lets export(bus, write) put the service's objects on
    it, says it is ready and serves until ended. write(**entry) adds a line to `record`."""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(address)
    out = open(record, "a", buffering=1)

    def write(**entry):
        out.write(json.dumps(entry) + "\n")

    export(bus, write)
    write(call="ready")
    GLib.MainLoop().run()
