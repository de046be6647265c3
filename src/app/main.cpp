// Entry point: every process of the program starts here, the browser and the engine's helpers.

#include <QApplication>
#include <QFileInfo>

#include "uCEFApplication.h"
#include "uCEFSettings.h"
#include "uOs.h"
#include "uSimpleBrowser.h"

QString ExeDir;

namespace {

// Runs before any library's constructors, as the first code of ours: from here on a termination
// signal ends the program in order (exit 0) instead of killing it. The engine's helpers keep the
// default, so that the browser's SIGTERM ends them.
void CatchTerminationSignals(int argc, char** argv, char**) {
  if (!IsEngineHelperStart(argc, argv)) InstallTerminationSignals();
}
[[gnu::section(".preinit_array"),
  gnu::used]] void (*EarlySignals)(int, char**, char**) = CatchTerminationSignals;

}  // namespace

int main(int argc, char* argv[]) {
  GlobalCEFApp = new TCefApplication(argc, argv);
  GlobalCEFApp->OnContextCreated = GlobalCEFApp_OnContextCreated;
  ExeDir = QFileInfo(GetModuleFileName()).absolutePath() + u'/';
  GlobalCEFApp->SetFrameworkDirPath(ExeDir);
  GlobalCEFApp->SetResourcesDirPath(ExeDir);
  GlobalCEFApp->SetLocalesDirPath(ExeDir + "locales");
  GlobalCEFApp->SetEnableMediaStream(true);
  GlobalCEFApp->SetEnableSpeechInput(true);
  const QString DataDir = DataFolder(ExeDir);
  GlobalCEFApp->SetCache(DataDir + "cache");
  GlobalCEFApp->SetCookies(DataDir + "cookies");
  GlobalCEFApp->SetUserDataPath(DataDir + "User Data");
  GlobalCEFApp->SetIgnoreCertificateErrors(StartupSettingOn("LUNVAR_IGNORE_CERTIFICATE_ERRORS"));
  GlobalCEFApp->SetLogSeverity(StartupSettingOn("LUNVAR_DEBUG") ? TCefLogSeverity::Verbose
                                                                : TCefLogSeverity::Disable);

  if (GlobalCEFApp->StartMainProcess()) {
    TForm1 Form1;
    Form1.show();
    QApplication::exec();
  }
  delete GlobalCEFApp;
  GlobalCEFApp = nullptr;
  return 0;
}
