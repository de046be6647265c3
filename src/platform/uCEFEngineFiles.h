#pragma once
// Where the engine's own files are taken from, and which of them are missing.

#include <QString>
#include <QStringList>

// The engine's installed location: the engine's own path settings when set, else Qt's.
struct TEngineLocations {
  QString ResourcesDir;  // resource packs (and ICU data where the engine ships it)
  QString LocalesDir;    // locale packs
};
TEngineLocations InstalledEngineLocations();

struct TEngineFiles {
  TEngineLocations Locations;  // what the engine is to use
  QStringList Missing;         // full paths of required files that are not there
};

// Each group of files is taken from the given folder when a bundled deployment has it there
// (an empty folder setting means none), otherwise from the installed location.
TEngineFiles ResolveEngineFiles(const QString& resourcesDir, const QString& localesDir,
                                const TEngineLocations& installed);
