#pragma once
// The form against the fake engine: the test plays the engine by firing the browser window's
// events, and reads what the form asked of the engine from the fake's record.

#include <QCloseEvent>
#include <QString>

#include "uCEFChromium.h"
#include "uCEFChromiumWindow.h"
#include "uFakeEngine.h"
#include "uSimpleBrowser.h"

// The form, with the outcome of every close event it got: accepted or refused.
class TObservedForm : public TForm1 {
 public:
  TObservedForm() : TForm1(nullptr, [] { return FakeEngine().ClockMs; }) {}
  QList<bool> CloseOutcomes;

 protected:
  void closeEvent(QCloseEvent* event) override {
    TForm1::closeEvent(event);
    CloseOutcomes << event->isAccepted();
  }
};

// Argument 1 of most tests.
inline const QString Address = QStringLiteral("scheme://server/room/12345?user=7");

enum TAnswer { Unhandled, Handled, Exits };

// A fresh fake engine and a form made against it.
struct TFormWorld {
  TFakeEngine& Engine = ResetFakeEngine();
  TObservedForm Form;

  // The handler the form set holds the form; it must not outlive it.
  ~TFormWorld() { ResetFakeEngine(); }

  void Fire(const TNotifyEvent& event) { event(Form.ChromiumWindow1); }

  // As the user finds it: shown, the browser created and reported, argument 1 loading.
  void Open(const QString& address) {
    Engine.Params = {QStringLiteral("lunvar"), address};
    Engine.DocumentUrl = address;
    Form.show();
    Fire(Form.ChromiumWindow1->OnAfterCreated);
    Engine.Initialized = true;
  }

  // The page's own main frame, as the bridge names it, for the address of the tests.
  static TCefFrameRef PageFrame() { return TCefFrameRef(QStringLiteral("scheme://server"), true); }

  // A close request from a frame (by default the page's), as the engine hands it over; what the
  // form made of it.
  TAnswer Send(const QString& argument, const TCefFrameRef& frame = PageFrame()) {
    auto message = TCefProcessMessageRef::New(QStringLiteral("lv_vido_close_message"));
    message.ArgumentList().SetString(0, argument);
    bool result = false;
    try {
      Form.ChromiumProcessMessageReceived(Form.ChromiumWindow1->ChromiumBrowser(), frame,
                                          PID_RENDERER, message, result);
    } catch (const TFakeExit&) {
      return Exits;
    }
    return result ? Handled : Unhandled;
  }
};
