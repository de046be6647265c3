#pragma once
// What is under the pointer when a page's context menu is asked for, and the menu to show.

#include <QList>

struct TCefContextMenuParams {
  bool Editable = false;      // a text field or editable content
  bool HasSelection = false;  // selected text
  bool OnLink = false;
  bool OnImage = false;
  // What the engine can do there now.
  bool CanCut = false;
  bool CanCopy = false;
  bool CanPaste = false;
  bool CanSelectAll = false;
};

enum class TCefMenuCommand { Cut, Copy, Paste, SelectAll, CopyLinkAddress, CopyImage };

struct TCefMenuItem {
  TCefMenuCommand Command;
  bool Enabled = true;
  bool operator==(const TCefMenuItem&) const = default;
};

// In order; an empty model shows no menu.
using TCefMenuModel = QList<TCefMenuItem>;
