#pragma once
// The page's context menu: the engine's request turned into what is under the pointer, and the
// menu the handler builds for it shown at the pointer. The engine's own menu (with navigation,
// saving and the inspector) is never shown.

#include <functional>

#include "uCEFContextMenuParams.h"

class QWebEngineView;
class TCefDialogGuard;

// `request` is called with what is under the pointer and fills the model; its menu is tracked
// by `guard`, so that a close ends it.
void ConnectContextMenu(QWebEngineView* view, TCefDialogGuard* guard,
                        std::function<void(const TCefContextMenuParams&, TCefMenuModel&)> request);
