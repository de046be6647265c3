#pragma once
// What a page asks of the browser besides its own frame: a new window (a popup or a tab), and a
// navigation that the form may take over (a user's link, an address the engine cannot show).

#include <QString>
#include <functional>
#include <memory>

// A popup is what window.open with window features asks for (sign-in, payment); a tab is a
// link with a target, or window.open without features.
enum class TCefWindowKind { Popup, Tab };

// A page's request for a new window. Copies share one request, answered once, and only while
// the engine's own request is being handled: an answer later does nothing. Unanswered, no
// window opens and the page's window object reports itself closed.
class TCefNewWindowRequest {
 public:
  TCefNewWindowRequest() = default;  // no request: every answer does nothing
  TCefNewWindowRequest(QString url, TCefWindowKind kind, bool userGesture, bool fromPopup,
                       QString activatedOrigin, std::function<void()> openPopup);

  const QString& Url() const;
  TCefWindowKind Kind() const;
  // Whether the user's click or key press started it.
  bool UserGesture() const;
  // Whether a popup of this browser asked, rather than its main page.
  bool FromPopup() const;
  // The origin of the frame of the main page that the user last pressed a button or a key in
  // (the engine does not say which frame asks); empty for a popup's request, or before any.
  const QString& ActivatedOrigin() const;
  bool Answered() const;

  // Opens the page in a popup window of the program, with its opener.
  void OpenPopup() const;
  // Opens nothing; the page's window object reports itself closed.
  void Refuse() const;

 private:
  struct TState;
  std::shared_ptr<TState> FState;
};

// A navigation of the main page that the form may take over; in the window unless cancelled.
struct TCefNavigation {
  QString Url;
  bool MainFrame = false;
  // The user clicked (or pressed Enter on) a link to exactly this address, in any frame.
  bool UserLink = false;
  // A scheme the engine does not show itself (mailto:, a custom scheme). Such a navigation is
  // always cancelled; only the engine's user-gesture check lets it reach the form at all.
  bool External = false;
};
