#pragma once
// The popup windows of one browser: what window.open with window features opens, each an
// ordinary top-level window owned by the browser's window, on the same profile, with its opener.
// Their pages get no camera, microphone or screen, no closeSelf, and no scheme the engine does
// not show itself.

#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

#include "uCEFNewWindow.h"

class QWebEngineNewWindowRequest;
class QWidget;
class TPopupWindow;

class TPopupWindows : public QObject {
 public:
  // `ask` hands each new-window request, of the main page or of a popup, to the form.
  TPopupWindows(QObject* parent, std::function<void(const TCefNewWindowRequest&)> ask);
  ~TPopupWindows() override;

  // Turns the engine's request into one for the form; answered before this returns. A popup
  // opens over `owner`'s window. `activatedOrigin`: see TCefNewWindowRequest.
  void Requested(QWidget* owner, QWebEngineNewWindowRequest& request, bool fromPopup,
                 const QString& activatedOrigin = QString());
  int Count() const;
  // Closes every popup at once, ending any page dialog of theirs first.
  void CloseAll();

 private:
  void Open(QWidget* owner, QWebEngineNewWindowRequest& request);

  std::function<void(const TCefNewWindowRequest&)> FAsk;
  QList<QPointer<TPopupWindow>> FWindows;
};
