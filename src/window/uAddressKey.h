#pragma once
// The address key and what is done with it, as pure functions of UTF-16 text.

#include <QString>

// Removes characters of code 32 or below from both ends.
QString Trim(const QString& s);

// The text between the last "/" and the first "?"; empty when there is none.
QString AddressKey(const QString& address);

// The call that asks the page to leave its call: quitRTC(<key>,true). A key that is a single
// identifier or number is pasted as it is, as pages expect; any other key goes in as a string
// literal, so that no address can add script of its own.
QString ExitScript(const QString& key);

// Whether a close request's argument names the key: both non-empty after trimming the argument,
// same length, equal with only ASCII letters folded.
bool CloseRequestNamesKey(const QString& argument, const QString& key);
