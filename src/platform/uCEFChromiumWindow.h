#pragma once
// The browser window component: a widget that hosts the browser's view, keeps it filling its
// client area, and hands the browser's notifications to the form as component events.

#include <QWidget>

#include "uCEFTypes.h"

class TChromium;

class TChromiumWindow : public QWidget {
 public:
  explicit TChromiumWindow(QWidget* parent = nullptr);
  ~TChromiumWindow() override;

  TChromium* ChromiumBrowser() const { return FChromium; }

  // False while the engine is not ready, while a browser exists or is closing, and without
  // GlobalCEFApp; true once creation is under way (OnAfterCreated follows).
  bool CreateBrowser();
  bool Initialized() const;
  bool HasBrowser() const;
  void LoadURL(const QString& url);
  void CloseBrowser(bool forceClose);
  // True only if the browser's view existed and is now gone; OnBeforeClose follows.
  bool DestroyChildWindow();
  void NotifyMoveOrResizeStarted();

  TNotifyEvent OnAfterCreated, OnClose, OnBeforeClose;

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  TChromium* FChromium;      // owned (child object)
  QWidget* FView = nullptr;  // the browser's child window, owned while it exists
};
