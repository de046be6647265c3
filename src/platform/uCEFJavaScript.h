#pragma once
// Text that goes into script built by the program.

#include <QString>

// A double-quoted JavaScript string literal that reads back as exactly `s`, whatever it holds:
// quotes, backslashes, line terminators, control characters and lone surrogates are escaped.
QString JavaScriptStringLiteral(const QString& s);
