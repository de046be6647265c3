// Where the engine's files are taken from. Every file lives in the test's own temporary folder.

#include "uCEFEngineFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "uTestSupport.h"

namespace {

// These are the packs the resolver looks for in a resources folder. Touch creates each as an empty
// file, so only their presence is tested.
const QStringList Packs = {QStringLiteral("qtwebengine_resources.pak"),
                           QStringLiteral("qtwebengine_resources_100p.pak"),
                           QStringLiteral("qtwebengine_resources_200p.pak"),
                           QStringLiteral("qtwebengine_devtools_resources.pak")};
const QString Locale = QStringLiteral("en-US.pak");
// ICU data is required in the chosen resources folder only when the installed layout has it, as
// the ICU test checks.
const QString Icu = QStringLiteral("icudtl.dat");

// Opening for writing creates the empty file, and the QFile closes it when it goes out of scope.
void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// One engine layout: the resource packs and the locale pack in two folders, inside a temporary
// folder.
struct TLayout {
  // Temp and Locations are built before the body runs, so Temp.path() is ready here. The folders
  // and files go away with Temp when the layout is destroyed.
  explicit TLayout(const QString& name = QStringLiteral("engine")) {
    EXPECT_TRUE(Temp.isValid());
    const QDir root(Temp.path());
    EXPECT_TRUE(root.mkpath(name + "/resources") && root.mkpath(name + "/locales"));
    Locations.ResourcesDir = root.filePath(name + "/resources");
    Locations.LocalesDir = root.filePath(name + "/locales");
  }
  void AddPacks() const {
    for (const auto& pack : Packs) Touch(QDir(Locations.ResourcesDir).filePath(pack));
  }
  void AddIcu() const { Touch(QDir(Locations.ResourcesDir).filePath(Icu)); }
  void AddLocale() const { Touch(QDir(Locations.LocalesDir).filePath(Locale)); }
  void AddAll() const {
    AddPacks();
    AddLocale();
  }
  // This layout's folders are treated as the bundled ones, and installed is the fallback.
  TEngineFiles Resolve(const TEngineLocations& installed) const {
    return ResolveEngineFiles(Locations.ResourcesDir, Locations.LocalesDir, installed);
  }

  QTemporaryDir Temp;
  TEngineLocations Locations;
};

struct TGroupRow {
  const char* Name;
  bool BundledResources, BundledLocales;
};

// Each group on its own: a folder that has the group's files wins, one without them falls back.
const bool GroupTable = RegisterTable<TGroupRow>(
    "EngineFiles", __FILE__, __LINE__,
    {
        {"FallBackForEveryGroupWhenTheBundledFoldersAreEmpty", false, false},
        {"TakeOnlyTheResourcesFromABundleThatHasOnlyThem", true, false},
        {"TakeOnlyTheLocalesFromABundleThatHasOnlyThem", false, true},
        {"TakeEverythingFromABundleThatHasEverything", true, true},
    },
    [](const TGroupRow& row) {
      // The installed layout is always complete, so a group that falls back finds all its files
      // and Missing stays empty.
      const TLayout installed(QStringLiteral("installed"));
      installed.AddAll();
      const TLayout bundle(QStringLiteral("bundle"));
      if (row.BundledResources) bundle.AddPacks();
      if (row.BundledLocales) bundle.AddLocale();

      const TEngineFiles files = bundle.Resolve(installed.Locations);
      // Each group is expected from the bundle when the row filled it there, and from the
      // installed folders otherwise.
      const TEngineLocations& resources = (row.BundledResources ? bundle : installed).Locations;
      const TEngineLocations& locales = (row.BundledLocales ? bundle : installed).Locations;
      EXPECT_EQ(files.Locations.ResourcesDir, resources.ResourcesDir);
      EXPECT_EQ(files.Locations.LocalesDir, locales.LocalesDir);
      EXPECT_EQ(files.Missing, QStringList());
    });

TEST(EngineFiles, ListEveryMissingFileWithItsFullPath) {
  const TLayout installed;
  installed.AddPacks();
  // Removing one pack and never adding the locale leaves exactly two absent files, listed
  // resources first and then the locale.
  QFile::remove(QDir(installed.Locations.ResourcesDir).filePath(Packs[2]));
  // Empty bundle folders make the resolver fall back to the installed ones.
  const TEngineFiles files = ResolveEngineFiles({}, {}, installed.Locations);
  const QStringList expected = {QDir(installed.Locations.ResourcesDir).filePath(Packs[2]),
                                QDir(installed.Locations.LocalesDir).filePath(Locale)};
  EXPECT_EQ(files.Missing, expected);
  for (const auto& path : files.Missing)
    EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
}

TEST(EngineFiles, TreatAnEmptyFolderSettingAsNoBundleEvenWhenTheWorkingFolderHasTheFiles) {
  const TLayout installed(QStringLiteral("installed"));
  installed.AddAll();
  // An empty path would otherwise mean the working folder; so it holds a complete bundle here.
  QTemporaryDir working;
  ASSERT_TRUE(working.isValid());
  for (const auto& pack : Packs) Touch(QDir(working.path()).filePath(pack));
  Touch(QDir(working.path()).filePath(Locale));
  // The working folder belongs to the whole process, so it is put back straight after the one call
  // that needs it.
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(working.path()));
  const TEngineFiles files = ResolveEngineFiles({}, {}, installed.Locations);
  QDir::setCurrent(previous);

  EXPECT_EQ(files.Locations.ResourcesDir, installed.Locations.ResourcesDir);
  EXPECT_EQ(files.Locations.LocalesDir, installed.Locations.LocalesDir);
  EXPECT_EQ(files.Missing, QStringList());
}

TEST(EngineFiles, RequireIcuDataInTheChosenFolderWhenTheInstalledEngineShipsIt) {
  const TLayout installed(QStringLiteral("installed"));
  installed.AddAll();
  installed.AddIcu();
  const TLayout bundle(QStringLiteral("bundle"));
  bundle.AddAll();
  // The bundle is still chosen, and only its absent ICU file is reported, by full path.
  EXPECT_EQ(bundle.Resolve(installed.Locations).Missing,
            QStringList{QDir(bundle.Locations.ResourcesDir).filePath(Icu)});
  bundle.AddIcu();
  EXPECT_EQ(bundle.Resolve(installed.Locations).Missing, QStringList());
}

TEST(EngineFiles, WorkInFoldersWithSpacesAndNonAsciiCharacters) {
  // The name mixes spaces, a Latin-1 letter, CJK characters and a character outside the Basic
  // Multilingual Plane, which takes two UTF-16 units.
  const QString name = QStringLiteral("Lunvar Bündel 文件 \U0001F600");
  const TLayout installed(QStringLiteral("installed ") + name);
  installed.AddPacks();
  const TLayout bundle(name);
  bundle.AddAll();
  const TEngineFiles files = bundle.Resolve(installed.Locations);
  EXPECT_EQ(files.Locations.ResourcesDir, bundle.Locations.ResourcesDir);
  EXPECT_EQ(files.Locations.LocalesDir, bundle.Locations.LocalesDir);
  EXPECT_EQ(files.Missing, QStringList());
  // Without the bundle, the one missing file is named with those characters intact.
  EXPECT_EQ(ResolveEngineFiles({}, {}, installed.Locations).Missing,
            QStringList{QDir(installed.Locations.LocalesDir).filePath(Locale)});
}

}  // namespace
