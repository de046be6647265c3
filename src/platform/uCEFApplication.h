#pragma once
// The process-wide engine object: its settings, the role of this process (browser or one of the
// engine's helpers), the engine's start and its shutdown.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "uCEFLogging.h"
#include "uCEFv8.h"

class QApplication;
class QWebEngineProfile;

class TCefApplication {
 public:
  // Detects the role from a --type= switch, as the engine starts its helpers with one.
  TCefApplication(int argc, char** argv);
  ~TCefApplication();  // in the browser process: the engine's shutdown
  TCefApplication(const TCefApplication&) = delete;
  TCefApplication& operator=(const TCefApplication&) = delete;

  TOnContextCreatedEvent OnContextCreated = nullptr;

  // The three folder settings keep a value only if that folder exists when it is written.
  // The engine's library is linked, so the loader has found it before any code runs; the
  // framework folder is kept but nothing is looked up there.
  void SetFrameworkDirPath(const QString& path);
  void SetResourcesDirPath(const QString& path);
  void SetLocalesDirPath(const QString& path);
  void SetEnableMediaStream(bool value) { FEnableMediaStream = value; }
  void SetEnableSpeechInput(bool value) { FEnableSpeechInput = value; }
  void SetCache(const QString& path) { FCache = path; }
  void SetCookies(const QString& path) { FCookies = path; }
  void SetUserDataPath(const QString& path) { FUserDataPath = path; }
  void SetIgnoreCertificateErrors(bool value) { FIgnoreCertificateErrors = value; }
  // The engine's language and the Accept-Language it sends; empty: the user's, from the
  // locale variables.
  void SetLocale(const QString& tag) { FLocale = tag; }
  void SetAcceptLanguageList(const QString& list) { FAcceptLanguageList = list; }
  void SetLogSeverity(TCefLogSeverity value) { FLogSeverity = value; }

  const QString& FrameworkDirPath() const { return FFrameworkDirPath; }
  const QString& ResourcesDirPath() const { return FResourcesDirPath; }
  const QString& LocalesDirPath() const { return FLocalesDirPath; }
  bool IgnoreCertificateErrors() const { return FIgnoreCertificateErrors; }
  bool ProcessTypeIsBrowser() const { return FProcessType.isEmpty(); }

  // The runtime has no OS-modal loop to be told about here; the value is only kept.
  bool OsmodalLoop = false;
  bool CheckCEFFiles = true;
  bool ShowMessageDlg = true;

  // Browser process: true once the engine runs. Helper process: does the engine's helper work
  // to its end and returns false. False on any failure, and on any call after the first.
  bool StartMainProcess();
  bool GlobalContextInitialized() const { return FProfile != nullptr; }

  // For the browser component.
  QWebEngineProfile* Profile() const { return FProfile; }
  const QString& MessageTag() const { return FMessageTag; }
  // The scripts that make the bindings in each page context; empty when nothing is bound.
  const TRendererScripts& ContextScripts() const { return FContextScripts; }

 private:
  bool StartBrowserProcess();
  bool RunSubProcess();
  void CreateProfile();
  // The exit hook: the process ends from the message loop, within a bound.
  static void ExitFromLoop(int exitCode);

  std::vector<std::string> FArgs;
  QString FProcessType;
  bool FStarted = false;

  QString FFrameworkDirPath, FResourcesDirPath, FLocalesDirPath;
  bool FEnableMediaStream = false;
  bool FEnableSpeechInput = false;
  QString FCache, FCookies, FUserDataPath;
  bool FIgnoreCertificateErrors = false;
  QString FLocale, FAcceptLanguageList;
  TCefLogSeverity FLogSeverity = TCefLogSeverity::Default;

  QString FMessageTag;
  TRendererScripts FContextScripts;
  // QApplication keeps references to these for its whole life.
  QByteArray FEngineArgv;
  char* FEngineArgvPointers[2] = {nullptr, nullptr};
  int FEngineArgc = 1;
  std::unique_ptr<QApplication> FApplication;
  QWebEngineProfile* FProfile = nullptr;  // owned; deleted before the application
};

extern TCefApplication* GlobalCEFApp;
