#pragma once
// What the fake engine layer answers, as scripted by a test, and what was asked of it.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TFakeEngine {
  // Answers.
  bool CreateBrowserResult = true;
  bool Initialized = false;
  bool HasBrowser = true;
  bool DestroyChildWindowResult = true;
  bool NotificationService = true;  // the desktop shows notifications
  bool ScreenCaptureAvailable = true;
  QStringList Params;   // ParamStr(i) is Params[i]
  QString DocumentUrl;  // what the main frame shows
  qint64 ClockMs = 0;   // the form's clock
  int PopupCount = 0;   // popups open

  // Calls.
  int CreateBrowserCalls = 0;
  int DestroyChildWindowCalls = 0;
  QList<bool> CloseBrowserCalls;       // the force argument of each call
  QList<qsizetype> CloseDialogsCalls;  // how many scripts had been queued at each call
  QStringList Scripts;                 // ExecuteJavaScript
  QStringList LoadedUrls;
  // Camera and microphone ahead of a request: "grant <url>" or "withdraw <url>", in order, each
  // with what was loaded before it ("grant <url> after <n> loads").
  QStringList MediaAccess;
  QList<bool> ClipboardWrite;   // each AllowClipboardWrite
  QList<int> ClosePopupsCalls;  // for each call, how many scripts had been queued before it
  QStringList DesktopUrls;      // OpenInDesktop, whatever the scheme: the layer checks that
  QList<int> ExitCodes;
  int CancelDownloadsCalls = 0;
  int ExitFullScreenCalls = 0;
  int InhibitScreenSaverCalls = 0;
  QStringList DesktopNotifications;  // title, a line break, body
  std::function<void()> TerminationHandler;
};

// The one recorder, shared by every component; a test starts from ResetFakeEngine().
TFakeEngine& FakeEngine();
TFakeEngine& ResetFakeEngine();

// Thrown by ExitProcess: the test catches it where the process would end.
struct TFakeExit {
  int Code;
};
