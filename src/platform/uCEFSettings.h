#pragma once
// Start-up settings and the engine's command line, as pure functions.

#include <QStringList>

// "1" or "true" switch a start-up setting on; unset or anything else leaves it off.
bool StartupSettingOn(const char* name);

// The switches for the engine's command line, in order. The engine refuses to run sandboxed
// as root (and then needs no zygotes); everyone else keeps the sandbox.
QStringList EngineSwitches(bool enableMediaStream, bool enableSpeechInput, bool runningAsRoot);

// The value for the engine's flags variable: our switches first, then whatever it held already.
QString EngineFlags(const QStringList& switches, const QString& existingFlags);

// Whether the arguments start one of the engine's helpers (a --type= switch), not the browser.
bool IsEngineHelperStart(int argc, const char* const* argv);
