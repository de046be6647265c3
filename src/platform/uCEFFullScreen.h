#pragma once
// The page's fullscreen (the Fullscreen API): the engine's support on, each request handed over,
// and Escape leaving fullscreen as in a browser.

#include <functional>

#include "uCEFPageRequests.h"

class QWebEnginePage;
class QWidget;

// For as long as `page` lives. `view` is the widget that shows it.
void ConnectFullScreen(QWebEnginePage* page, QWidget* view,
                       std::function<void(const TCefFullScreenRequest&)> handler);
