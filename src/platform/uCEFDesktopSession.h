#pragma once
// What the desktop session decides for the engine: the proxy, and whether a screen can be
// captured at all.

#include <QStringList>

// The engine's switch for the desktop's proxy setting (GNOME's, through Qt's system proxy
// support); none when the environment names a proxy, which the engine then takes as it is.
QStringList DesktopProxySwitches();

// A Wayland session lets a program capture the screen only through the desktop's portal and
// PipeWire; an engine built without that capturer shares nothing there.
bool ScreenCaptureAvailable();
