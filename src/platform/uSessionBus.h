#pragma once
// The desktop session's bus, where the program finds the screen saver and notification services.

// Browser process, before the engine starts: without a session bus, the engine and Qt are kept
// from starting one of their own (an autolaunched bus outlives the program).
void KeepOffMissingSessionBus();
// Whether the session has a bus: an address was given, or the runtime folder has one. Asking for
// the session bus without one could autolaunch a daemon that outlives the program.
bool SessionBusExists();
