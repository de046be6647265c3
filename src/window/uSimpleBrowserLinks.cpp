// What pages may ask besides their own frame: popup windows, links to elsewhere, addresses for
// the desktop. The program's own page is the main frame showing argument 1's origin; what it
// asks for, a user expects; other sites get no more than a frame of their own.

#include <QLineEdit>

#include "uAddressKey.h"
#include "uCEFChromium.h"
#include "uCEFChromiumWindow.h"
#include "uCEFDesktop.h"
#include "uCEFDesktopUrl.h"
#include "uSimpleBrowser.h"

namespace {

// Enough for a sign-in popup that opens another; a page cannot bury the desktop in windows.
constexpr int MaxPopups = 5;

}  // namespace

void TForm1::ChromiumNewWindowRequested(QObject*, const TCefNewWindowRequest& Request) {
  // Only the user opens windows: a page cannot open one on its own.
  if (FClosing || !Request.UserGesture()) return Request.Refuse();
  // The program's own page, from a frame of its own, or a popup it opened (a sign-in flow's
  // pages open more). A frame of another site gets no window.
  if (!Request.FromPopup() &&
      !(ShowsAddressOrigin() && SameOrigin(Request.ActivatedOrigin(), AddressEdt->text())))
    return Request.Refuse();
  if (Request.Kind() == TCefWindowKind::Popup) {
    if (ChromiumWindow1->ChromiumBrowser()->PopupCount() >= MaxPopups) return Request.Refuse();
    return Request.OpenPopup();
  }
  // A tab is the user's browser's (http, https and mailto only).
  OpenInDesktop(Request.Url());
  Request.Refuse();
}

void TForm1::ChromiumNavigationRequested(QObject*, const TCefNavigation& Navigation, bool& Cancel) {
  if (FClosing || !Navigation.MainFrame || !ShowsAddressOrigin()) return;
  // An address the engine cannot show (the layer cancels it): only mailto: reaches the desktop.
  if (Navigation.External) {
    OpenInDesktop(Navigation.Url);
    return;
  }
  // The user's link to another site opens in the user's browser, and the call stays. Every other
  // navigation (redirects, script, forms: a sign-in flow that leaves and comes back) stays here,
  // and so does a link to what the page made itself (blob:, data:).
  if (Navigation.UserLink && !SameOrigin(Navigation.Url, AddressEdt->text()) &&
      DesktopMayOpen(QUrl(Navigation.Url))) {
    Cancel = true;
    OpenInDesktop(Navigation.Url);
  }
}
