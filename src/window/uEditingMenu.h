#pragma once
// The context menu keeps to editing what is under the pointer: nothing that leaves the page,
// reloads it, saves it or opens the inspector.

#include "uCEFContextMenuParams.h"

// In an editable field: Cut, Copy, Paste and Select all (each enabled as the engine can do it).
// On a selection elsewhere: Copy and Select all. Then Copy link address on a link and Copy image
// on an image. Empty where none of these applies.
TCefMenuModel EditingMenu(const TCefContextMenuParams& params);
