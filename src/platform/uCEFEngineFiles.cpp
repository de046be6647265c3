/*
 * Decides, for each group, whether the engine reads its resource packs and its locale packs from
 * the folders given for a bundled deployment or from the installed location. It then lists each
 * required file that is absent from the chosen folders. InstalledEngineLocations supplies the
 * installed folders, and ResolveEngineFiles takes them as input.
 */
#include "uCEFEngineFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

namespace {

const QString IcuData = QStringLiteral("icudtl.dat");
const QStringList ResourcePacks = {QStringLiteral("qtwebengine_resources.pak"),
                                   QStringLiteral("qtwebengine_resources_100p.pak"),
                                   QStringLiteral("qtwebengine_resources_200p.pak"),
                                   QStringLiteral("qtwebengine_devtools_resources.pak")};
// The engine falls back to this pack for any other language.
const QString FallbackLocale = QStringLiteral("en-US.pak");

QString EnvPath(const char* name) { return QDir::cleanPath(qEnvironmentVariable(name)); }

QString In(const QString& dir, const QString& file) { return QDir(dir).filePath(file); }

bool Exists(const QString& path) { return !path.isEmpty() && QFileInfo::exists(path); }

}  // namespace

TEngineLocations InstalledEngineLocations() {
  TEngineLocations installed;
  // An environment variable that is set but empty counts as unset, so Qt's path is used; a value
  // that is set is cleaned before use.
  installed.ResourcesDir = qEnvironmentVariableIsEmpty("QTWEBENGINE_RESOURCES_PATH")
                               ? In(QLibraryInfo::path(QLibraryInfo::DataPath), "resources")
                               : EnvPath("QTWEBENGINE_RESOURCES_PATH");
  installed.LocalesDir =
      qEnvironmentVariableIsEmpty("QTWEBENGINE_LOCALES_PATH")
          ? In(QLibraryInfo::path(QLibraryInfo::TranslationsPath), "qtwebengine_locales")
          : EnvPath("QTWEBENGINE_LOCALES_PATH");
  return installed;
}

TEngineFiles ResolveEngineFiles(const QString& resourcesDir, const QString& localesDir,
                                const TEngineLocations& installed) {
  TEngineFiles files;
  auto& use = files.Locations;
  // A bundled resources folder is used only if it holds the first pack; a bundled locales folder
  // likewise needs the fallback pack.
  const bool bundledResources =
      !resourcesDir.isEmpty() && Exists(In(resourcesDir, ResourcePacks[0]));
  use.ResourcesDir = bundledResources ? resourcesDir : installed.ResourcesDir;
  const bool bundledLocales = !localesDir.isEmpty() && Exists(In(localesDir, FallbackLocale));
  use.LocalesDir = bundledLocales ? localesDir : installed.LocalesDir;

  QStringList required;
  for (const auto& pack : ResourcePacks) required << In(use.ResourcesDir, pack);
  // ICU data exists only where the engine was built with its own copy; then it is required.
  if (Exists(In(installed.ResourcesDir, IcuData))) required << In(use.ResourcesDir, IcuData);
  required << In(use.LocalesDir, FallbackLocale);
  // Each missing path is reported in the folder that was chosen, so a bundled folder that lacks a
  // later pack names that folder, not the installed one.
  for (const auto& path : required)
    if (!Exists(path)) files.Missing << path;
  return files;
}
