/*
 * Builds the context menu as a list in fixed order from the engine's description of the click.
 */
#include "uEditingMenu.h"

TCefMenuModel EditingMenu(const TCefContextMenuParams& params) {
  TCefMenuModel model;
  if (params.Editable) {
    model << TCefMenuItem{TCefMenuCommand::Cut, params.CanCut}
          << TCefMenuItem{TCefMenuCommand::Copy, params.CanCopy}
          << TCefMenuItem{TCefMenuCommand::Paste, params.CanPaste}
          << TCefMenuItem{TCefMenuCommand::SelectAll, params.CanSelectAll};
  } else if (params.HasSelection) {
    model << TCefMenuItem{TCefMenuCommand::Copy, params.CanCopy}
          << TCefMenuItem{TCefMenuCommand::SelectAll, params.CanSelectAll};
  }
  // Added after either branch, so selected text on a link gives Copy, Select all and Copy link
  // address.
  if (params.OnLink) model << TCefMenuItem{TCefMenuCommand::CopyLinkAddress};
  if (params.OnImage) model << TCefMenuItem{TCefMenuCommand::CopyImage};
  return model;
}
