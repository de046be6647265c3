"""A stand-in for the desktop's notification service, on the harness's session bus.

python3 notification_service.py <bus address> <record file>: owns org.freedesktop.Notifications,
answers Notify with a new id, and records every call, one JSON object a line. A test plays the
user through the test interface: Click(id) invokes the default action, as a click on the bubble
does, and closes the notification. Needs python3-dbus and python3-gi.
"""

import sys

import dbus
import dbus.service

import bus_service

SERVICE = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"
TEST = "org.lunvar.Test"
# Ids start here, so that an id the program made up would not match by chance.
FIRST_ID = 700
# Why a notification closed (the protocol's reasons).
DISMISSED, BY_CALL = 2, 3


def export(bus, write):
    class Notifications(dbus.service.Object):
        next_id = FIRST_ID
        shown = set()

        @dbus.service.method(SERVICE, in_signature="susssasa{sv}i", out_signature="u",
                             sender_keyword="sender")
        def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints,
                   timeout, sender=None):
            if replaces_id and replaces_id in self.shown:
                nid = int(replaces_id)
            else:
                Notifications.next_id += 1
                nid = Notifications.next_id
            self.shown.add(nid)
            write(call="Notify", id=nid, app_name=str(app_name), replaces_id=int(replaces_id),
                  app_icon=str(app_icon), summary=str(summary), body=str(body),
                  actions=[str(a) for a in actions], hints=sorted(str(k) for k in hints),
                  timeout=int(timeout), sender=str(sender))
            return dbus.UInt32(nid)

        @dbus.service.method(SERVICE, in_signature="u", out_signature="",
                             sender_keyword="sender")
        def CloseNotification(self, nid, sender=None):
            write(call="CloseNotification", id=int(nid), sender=str(sender))
            if nid in self.shown:
                self.shown.discard(nid)
                self.NotificationClosed(nid, BY_CALL)

        @dbus.service.method(SERVICE, in_signature="", out_signature="as")
        def GetCapabilities(self):
            return ["actions", "body", "body-markup"]

        @dbus.service.method(SERVICE, in_signature="", out_signature="ssss")
        def GetServerInformation(self):
            return ["lunvar-test", "lunvar", "1", "1.2"]

        @dbus.service.signal(SERVICE, signature="uu")
        def NotificationClosed(self, nid, reason):
            pass

        @dbus.service.signal(SERVICE, signature="us")
        def ActionInvoked(self, nid, action):
            pass

        @dbus.service.method(TEST, in_signature="u", out_signature="")
        def Click(self, nid):
            write(call="Click", id=int(nid))
            self.ActionInvoked(nid, "default")
            self.shown.discard(nid)
            self.NotificationClosed(nid, DISMISSED)

    Notifications(dbus.service.BusName(SERVICE, bus), PATH)


if __name__ == "__main__":
    bus_service.serve(sys.argv[1], sys.argv[2], export)
