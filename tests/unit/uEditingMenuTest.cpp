// The context menu the form asks for: editing what is under the pointer, nothing else.

#include "uEditingMenu.h"

#include "uTestSupport.h"

namespace {

using C = TCefMenuCommand;

// Field describes an editable field: cut and copy follow the selection, paste is as given, and
// select-all is always possible.
TCefContextMenuParams Field(bool selection, bool canPaste) {
  TCefContextMenuParams p;
  p.Editable = true;
  p.HasSelection = selection;
  p.CanCut = selection;
  p.CanCopy = selection;
  p.CanPaste = canPaste;
  p.CanSelectAll = true;
  return p;
}

// Under describes a spot outside any field: copy only with a selection, never cut or paste, plus
// whether a link and an image are under the pointer.
TCefContextMenuParams Under(bool selection, bool link, bool image) {
  TCefContextMenuParams p;
  p.HasSelection = selection;
  p.CanCopy = selection;
  p.CanSelectAll = true;
  p.OnLink = link;
  p.OnImage = image;
  return p;
}

struct TMenuRow {
  const char* Name;
  TCefContextMenuParams Params;
  TCefMenuModel Model;
};

// A model entry is a command and whether it is enabled. In a field all four editing commands
// appear, disabled rather than left out when impossible. Elsewhere only applicable items appear,
// in the order Copy, SelectAll, CopyLinkAddress, CopyImage. Select-all alone never makes a menu
// outside a field without a selection.
const bool MenuTable = RegisterTable<TMenuRow>(
    "EditingMenu", __FILE__, __LINE__,
    {
        {"IsEmptyOnAPlainPage", Under(false, false, false), {}},
        {"IsEmptyOnAPlainPageWhereTheEngineCouldSelectAll",
         [] {
           // Default params with only CanSelectAll set must still give an empty model, so
           // select-all by itself adds nothing.
           TCefContextMenuParams p;
           p.CanSelectAll = true;
           return p;
         }(),
         {}},
        {"EditsAnEmptyField",
         Field(false, true),
         {{C::Cut, false}, {C::Copy, false}, {C::Paste, true}, {C::SelectAll, true}}},
        {"EditsASelectionInAField",
         Field(true, true),
         {{C::Cut, true}, {C::Copy, true}, {C::Paste, true}, {C::SelectAll, true}}},
        {"GreysPasteOutWithNothingToPaste",
         Field(true, false),
         {{C::Cut, true}, {C::Copy, true}, {C::Paste, false}, {C::SelectAll, true}}},
        {"CopiesASelectionOutsideAField",
         Under(true, false, false),
         {{C::Copy, true}, {C::SelectAll, true}}},
        {"CopiesALinksAddress", Under(false, true, false), {{C::CopyLinkAddress, true}}},
        {"CopiesAnImage", Under(false, false, true), {{C::CopyImage, true}}},
        {"CopiesAnImageThatIsALinkAndItsAddress",
         Under(false, true, true),
         {{C::CopyLinkAddress, true}, {C::CopyImage, true}}},
        {"CopiesASelectionOnALinkAndTheLinksAddress",
         Under(true, true, false),
         {{C::Copy, true}, {C::SelectAll, true}, {C::CopyLinkAddress, true}}},
    },
    [](const TMenuRow& row) { EXPECT_EQ(EditingMenu(row.Params), row.Model); });

}  // namespace
