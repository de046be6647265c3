#pragma once
// A profile's last step: what its cookie store holds reaches the disk before the engine ends.

class QWebEngineProfile;

// Deletes `profile`, and returns once the engine's network thread has closed the profile's
// cookie store (its last write then waits for nothing but the engine's shutdown), or after
// `boundMs`. Call it while the engine still runs.
void DeleteProfileAndFlush(QWebEngineProfile* profile, int boundMs);
