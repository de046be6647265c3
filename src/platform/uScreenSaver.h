#pragma once
// Keeps the desktop session from blanking the screen or sleeping while a call may be running.

#include <QObject>

class TScreenSaverInhibitor : public QObject {
 public:
  explicit TScreenSaverInhibitor(QObject* parent = nullptr) : QObject(parent) {}
  ~TScreenSaverInhibitor() override { Release(); }

  // Both are cheap to repeat; without a session bus they do nothing and say nothing.
  void Inhibit();
  void Release();

 private:
  bool FWanted = false;
  bool FPending = false;
  bool FHeld = false;
  quint32 FCookie = 0;
};
