#pragma once
// The closeSelf handler. Its Execute runs in every page (uMyV8Handler.js, embedded here).

#include "uCEFv8.h"

class TMyV8Handler : public TCefv8HandlerOwn {
 public:
  TMyV8Handler();
};
