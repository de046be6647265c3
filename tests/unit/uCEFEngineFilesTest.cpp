// Where the engine's files are taken from. Every file lives in the test's own temporary folder.

#include "uCEFEngineFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "uTestSupport.h"

namespace {

const QString Helper = QStringLiteral("QtWebEngineProcess");
const QStringList Packs = {QStringLiteral("qtwebengine_resources.pak"),
                           QStringLiteral("qtwebengine_resources_100p.pak"),
                           QStringLiteral("qtwebengine_resources_200p.pak"),
                           QStringLiteral("qtwebengine_devtools_resources.pak")};
const QString Locale = QStringLiteral("en-US.pak");
const QString Icu = QStringLiteral("icudtl.dat");

void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// One engine layout: the helper in one folder, the resource packs and the locale pack in two
// others, all inside a temporary folder.
struct TLayout {
  explicit TLayout(const QString& name = QStringLiteral("engine")) {
    EXPECT_TRUE(Temp.isValid());
    const QDir root(Temp.path());
    EXPECT_TRUE(root.mkpath(name + "/libexec") && root.mkpath(name + "/resources") &&
                root.mkpath(name + "/locales"));
    Locations.HelperPath = root.filePath(name + "/libexec/" + Helper);
    Locations.ResourcesDir = root.filePath(name + "/resources");
    Locations.LocalesDir = root.filePath(name + "/locales");
  }
  QString HelperDir() const { return QFileInfo(Locations.HelperPath).absolutePath(); }
  void AddHelper() const { Touch(Locations.HelperPath); }
  void AddPacks() const {
    for (const auto& pack : Packs) Touch(QDir(Locations.ResourcesDir).filePath(pack));
  }
  void AddIcu() const { Touch(QDir(Locations.ResourcesDir).filePath(Icu)); }
  void AddLocale() const { Touch(QDir(Locations.LocalesDir).filePath(Locale)); }
  void AddAll() const {
    AddHelper();
    AddPacks();
    AddLocale();
  }
  TEngineFiles Resolve(const TEngineLocations& installed) const {
    return ResolveEngineFiles(HelperDir(), Locations.ResourcesDir, Locations.LocalesDir, installed);
  }

  QTemporaryDir Temp;
  TEngineLocations Locations;
};

struct TGroupRow {
  const char* Name;
  bool BundledHelper, BundledResources, BundledLocales;
};

// Each group on its own: a folder that has the group's files wins, one without them falls back.
const bool GroupTable = RegisterTable<TGroupRow>(
    "EngineFiles", __FILE__, __LINE__,
    {
        {"FallBackForEveryGroupWhenTheBundledFoldersAreEmpty", false, false, false},
        {"TakeOnlyTheHelperFromABundleThatHasOnlyIt", true, false, false},
        {"TakeOnlyTheResourcesFromABundleThatHasOnlyThem", false, true, false},
        {"TakeOnlyTheLocalesFromABundleThatHasOnlyThem", false, false, true},
        {"TakeEverythingFromABundleThatHasEverything", true, true, true},
    },
    [](const TGroupRow& row) {
      const TLayout installed(QStringLiteral("installed"));
      installed.AddAll();
      const TLayout bundle(QStringLiteral("bundle"));
      if (row.BundledHelper) bundle.AddHelper();
      if (row.BundledResources) bundle.AddPacks();
      if (row.BundledLocales) bundle.AddLocale();

      const TEngineFiles files = bundle.Resolve(installed.Locations);
      const TEngineLocations& helper = (row.BundledHelper ? bundle : installed).Locations;
      const TEngineLocations& resources = (row.BundledResources ? bundle : installed).Locations;
      const TEngineLocations& locales = (row.BundledLocales ? bundle : installed).Locations;
      EXPECT_EQ(files.Locations.HelperPath, helper.HelperPath);
      EXPECT_EQ(files.Locations.ResourcesDir, resources.ResourcesDir);
      EXPECT_EQ(files.Locations.LocalesDir, locales.LocalesDir);
      EXPECT_EQ(files.Missing, QStringList());
    });

TEST(EngineFiles, ListEveryMissingFileWithItsFullPath) {
  const TLayout installed;
  installed.AddPacks();
  QFile::remove(QDir(installed.Locations.ResourcesDir).filePath(Packs[2]));
  const TEngineFiles files = ResolveEngineFiles({}, {}, {}, installed.Locations);
  const QStringList expected = {installed.Locations.HelperPath,
                                QDir(installed.Locations.ResourcesDir).filePath(Packs[2]),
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
  Touch(QDir(working.path()).filePath(Helper));
  for (const auto& pack : Packs) Touch(QDir(working.path()).filePath(pack));
  Touch(QDir(working.path()).filePath(Locale));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(working.path()));
  const TEngineFiles files = ResolveEngineFiles({}, {}, {}, installed.Locations);
  QDir::setCurrent(previous);

  EXPECT_EQ(files.Locations.HelperPath, installed.Locations.HelperPath);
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
  EXPECT_EQ(bundle.Resolve(installed.Locations).Missing,
            QStringList{QDir(bundle.Locations.ResourcesDir).filePath(Icu)});
  bundle.AddIcu();
  EXPECT_EQ(bundle.Resolve(installed.Locations).Missing, QStringList());
}

TEST(EngineFiles, WorkInFoldersWithSpacesAndNonAsciiCharacters) {
  const QString name = QStringLiteral("Lunvar Bündel 文件 \U0001F600");
  const TLayout installed(QStringLiteral("installed ") + name);
  installed.AddHelper();
  installed.AddPacks();
  const TLayout bundle(name);
  bundle.AddAll();
  const TEngineFiles files = bundle.Resolve(installed.Locations);
  EXPECT_EQ(files.Locations.HelperPath, bundle.Locations.HelperPath);
  EXPECT_EQ(files.Locations.ResourcesDir, bundle.Locations.ResourcesDir);
  EXPECT_EQ(files.Locations.LocalesDir, bundle.Locations.LocalesDir);
  EXPECT_EQ(files.Missing, QStringList());
  // Without the bundle, the one missing file is named with those characters intact.
  EXPECT_EQ(ResolveEngineFiles({}, {}, {}, installed.Locations).Missing,
            QStringList{QDir(installed.Locations.LocalesDir).filePath(Locale)});
}

}  // namespace
