#include "uCEFApplication.h"

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWidget>
#include <chrono>
#include <thread>

#include "uCEFDesktopSession.h"
#include "uCEFDownload.h"
#include "uCEFEngineFiles.h"
#include "uCEFLanguage.h"
#include "uCEFLocale.h"
#include "uCEFPermissions.h"
#include "uCEFProfile.h"
#include "uCEFResourceGuard.h"
#include "uCEFSettings.h"
#include "uCEFSoftwareDrawing.h"
#include "uCEFStoreFlush.h"
#include "uCEFSubProcess.h"
#include "uOs.h"
#include "uSessionBus.h"

TCefApplication* GlobalCEFApp = nullptr;

namespace {

// Set by the browser process for the helpers the engine starts: a start with --type= does the
// engine's work only when this names this executable; by hand it does nothing.
constexpr char HelperVariable[] = "LUNVAR_ENGINE_HELPER";

// How long the end of the profile may wait for the engine to close its cookie store.
constexpr int StoreFlushBoundMs = 10000;

// How long closeSelf's exit may take to shut the engine down, which writes the profile's stores
// (local storage, cookies); past it the process ends anyway, so that only a shutdown that hangs
// meets it. Unloaded the shutdown takes a few hundred milliseconds, on a busy machine over a
// second (a shorter bound lost the page's last writes then).
constexpr auto ExitBound = std::chrono::milliseconds(StoreFlushBoundMs + 10000);

QString ExistingDir(const QString& path) { return QDir(path).exists() ? path : QString(); }

QString NewMessageTag() {
  quint64 words[2];
  QRandomGenerator::system()->fillRange(words);
  return QStringLiteral("lv%1%2:")
      .arg(words[0], 16, 16, QLatin1Char('0'))
      .arg(words[1], 16, 16, QLatin1Char('0'));
}

}  // namespace

TCefApplication::TCefApplication(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) FArgs.emplace_back(argv[i]);
  for (const auto& arg : FArgs) {
    if (arg.rfind("--type=", 0) == 0) FProcessType = QString::fromStdString(arg.substr(7));
  }
  if (ProcessTypeIsBrowser()) InstallTerminationSignals();
}

TCefApplication::~TCefApplication() {
  if (FProfile) DeleteProfileAndFlush(FProfile, StoreFlushBoundMs);
  FProfile = nullptr;
  FApplication.reset();
  RemoveDownloadFolders();
}

void TCefApplication::SetFrameworkDirPath(const QString& path) {
  FFrameworkDirPath = ExistingDir(path);
}
void TCefApplication::SetResourcesDirPath(const QString& path) {
  FResourcesDirPath = ExistingDir(path);
}
void TCefApplication::SetLocalesDirPath(const QString& path) {
  FLocalesDirPath = ExistingDir(path);
}

bool TCefApplication::StartMainProcess() {
  if (FStarted) return false;
  FStarted = true;
  return ProcessTypeIsBrowser() ? StartBrowserProcess() : RunSubProcess();
}

bool TCefApplication::RunSubProcess() {
  if (qEnvironmentVariable(HelperVariable) != GetModuleFileName()) return false;
  // A helper logs as little as the browser does.
  ApplyQtLogging(FLogSeverity);
  RunEngineHelper(FArgs);
  return false;
}

bool TCefApplication::StartBrowserProcess() {
  // First: Qt may have something to say from here on (Qt 6.8's proxy lookup below does).
  ApplyQtLogging(FLogSeverity);
  const TEngineFiles files =
      ResolveEngineFiles(FResourcesDirPath, FLocalesDirPath, InstalledEngineLocations());
  // Every helper the engine starts is this executable, marked as started by the engine.
  const QByteArray self = QFile::encodeName(GetModuleFileName());
  qputenv("QTWEBENGINEPROCESS_PATH", self);
  qputenv(HelperVariable, self);
  qputenv("QTWEBENGINE_RESOURCES_PATH", QFile::encodeName(files.Locations.ResourcesDir));
  qputenv("QTWEBENGINE_LOCALES_PATH", QFile::encodeName(files.Locations.LocalesDir));

  // The user's languages, unless set: the engine's locale and what pages are told.
  const QStringList languages = UserLanguages(LocaleVariablesFromEnvironment());
  if (FLocale.isEmpty()) FLocale = languages.first();
  if (FAcceptLanguageList.isEmpty())
    FAcceptLanguageList =
        AcceptLanguageList(FLocale == languages.first() ? languages : QStringList{FLocale});
  // The engine takes its switches from this variable when it is set, and then ignores its
  // arguments; so ours go there too, ahead of what the variable held.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
          EngineFlags(EngineSwitches(FEnableMediaStream, FEnableSpeechInput, geteuid() == 0) +
                          LanguageSwitches(FLocale) + LoggingSwitches(FLogSeverity) +
                          DesktopProxySwitches(),
                      qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"))
              .toLocal8Bit());
  FEngineArgv = FArgs.empty() ? QByteArray("lunvar") : QByteArray(FArgs[0].c_str());
  FEngineArgvPointers[0] = FEngineArgv.data();
  UseLanguage(FLocale);
  UseSoftwareDrawing();
  KeepOffMissingSessionBus();
  FApplication = std::make_unique<QApplication>(FEngineArgc, FEngineArgvPointers);
  InstallTranslations(FLocale);
  SetTerminationHandler([] { QCoreApplication::quit(); });
  SetExitHook([](int exitCode) { ExitFromLoop(exitCode); });

  // The engine takes every path as text: a folder whose name is not valid UTF-8 cannot be named
  // to it (its helper would not be found, its data would go to a folder of a mangled name).
  if (!ModuleFileNameIsText()) {
    if (ShowMessageDlg) {
      QMessageBox::critical(nullptr, QStringLiteral("Error"),
                            QCoreApplication::translate("TCefApplication",
                                                        "The name of this folder is not valid "
                                                        "UTF-8:\n\n") +
                                QFileInfo(GetModuleFileName()).absolutePath());
    }
    return false;
  }
  if (CheckCEFFiles && !files.Missing.isEmpty()) {
    if (ShowMessageDlg) {
      QMessageBox::critical(
          nullptr, QStringLiteral("Error"),
          QCoreApplication::translate("TCefApplication", "These files are missing:\n\n") +
              files.Missing.join(u'\n'));
    }
    return false;
  }
  CreateProfile();
  return true;
}

void TCefApplication::ExitFromLoop(int exitCode) {
  // Gone for the user at once; the message loop ends, and the engine's shutdown in order (the
  // application's end) writes what the page stored.
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  std::thread([exitCode] {
    std::this_thread::sleep_for(ExitBound);
    _exit(exitCode);
  }).detach();
  QCoreApplication::exit(exitCode);
}

void TCefApplication::CreateProfile() {
  // The engine does not guard its storage against a second process: two instances on one
  // profile lose each other's local storage. So only the first gets the folders; another
  // instance runs on a private profile in memory.
  if (LockFolder(FUserDataPath)) {
    FProfile = NewStoredProfile(QStringLiteral("Lunvar"), FUserDataPath, FCache);
    // The engine keeps cookies with the profile's storage; the folder is made for the layout.
    if (!FCookies.isEmpty()) QDir().mkpath(FCookies);
  } else {
    FProfile = new QWebEngineProfile();
  }
  FProfile->setUrlRequestInterceptor(new TResourceGuard(FProfile));
  FProfile->setHttpAcceptLanguage(FAcceptLanguageList);
  KeepPermissionsForTheRun(FProfile);
  // A call page plays its remote streams without waiting for a click.
  FProfile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // A page may ask to share a screen; nothing is shared without the user's say (the browser
  // hands every such request over).
  FProfile->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);

  if (!OnContextCreated) return;
  TCefv8ContextRef context;
  OnContextCreated(context);
  FMessageTag = NewMessageTag();
  FContextScripts = RendererScripts(context, FMessageTag);
}
