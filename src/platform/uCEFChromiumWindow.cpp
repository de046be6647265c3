#include "uCEFChromiumWindow.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "uCEFApplication.h"
#include "uCEFChromium.h"

TChromiumWindow::TChromiumWindow(QWidget* parent)
    : QWidget(parent), FChromium(new TChromium(this)) {
  auto* layout = new QVBoxLayout(this);  // keeps the browser's view filling the client area
  layout->setContentsMargins(0, 0, 0, 0);
  setFocusPolicy(Qt::StrongFocus);
  FChromium->OnAfterCreated = [this] {
    if (OnAfterCreated) OnAfterCreated(this);
  };
  FChromium->OnClose = [this] {
    if (OnClose) OnClose(this);
  };
  FChromium->OnBeforeClose = [this] {
    if (OnBeforeClose) OnBeforeClose(this);
  };
}

TChromiumWindow::~TChromiumWindow() {
  // The view goes before the page it shows.
  delete FView;
  FView = nullptr;
}

bool TChromiumWindow::CreateBrowser() {
  if (!GlobalCEFApp || !GlobalCEFApp->GlobalContextInitialized() || FChromium->HasBrowser())
    return false;
  auto* view = new QWebEngineView(this);
  if (!FChromium->CreateBrowser(view)) {
    delete view;
    return false;
  }
  FView = view;
  // The view starts at the size it is about to get. Otherwise the page starts at a widget's
  // default 100x30 and, with Qt 6.8, now and then keeps that viewport after the layout grows it.
  view->setGeometry(contentsRect());
  layout()->addWidget(view);
  if (hasFocus()) view->setFocus();
  return true;
}

bool TChromiumWindow::Initialized() const { return FChromium->Initialized(); }
bool TChromiumWindow::HasBrowser() const { return FChromium->HasBrowser(); }
void TChromiumWindow::LoadURL(const QString& url) { FChromium->LoadURL(url); }
void TChromiumWindow::CloseBrowser(bool forceClose) { FChromium->CloseBrowser(forceClose); }

bool TChromiumWindow::DestroyChildWindow() {
  if (!FView) return false;
  delete FView;
  FView = nullptr;
  FChromium->DestroyBrowser();
  return true;
}

void TChromiumWindow::NotifyMoveOrResizeStarted() {
  if (!FChromium->Initialized()) return;
  // The engine's popups (an open select list, say) would otherwise stay where the window was;
  // the browser's view is the only source of popups in this program.
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

void TChromiumWindow::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (FView) FView->setFocus();
}
