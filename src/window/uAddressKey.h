#pragma once
// The address key and what is done with it, as pure functions of UTF-16 text.

#include <QString>

// Removes characters of code 32 or below from both ends.
QString Trim(const QString& s);

// The text between the last "/" and the first "?"; empty when there is none.
QString AddressKey(const QString& address);

// The call that asks the page to leave its call: quitRTC(<key>,true). A key that is a plain
// decimal number (digits only, no leading zero unless it is 0, at most 15 digits, so it reads
// back exactly) is pasted as a number, as pages expect; any other key goes in as a string
// literal, so that the page receives it as it is and no address can add script of its own.
QString ExitScript(const QString& key);

// The origin of an address as a page's `location.origin` reads it (scheme://host[:port], the
// port only when not the scheme's default, the host in ASCII form); "file://" for a file address;
// empty for an address without a host, whose documents a script cannot tell apart.
QString AddressOrigin(const QString& address);

// ExitScript(key), run only where the document is of the address's origin, checked by the script
// itself where it runs: in a document of any other origin it does nothing, and names no key.
// Empty when the address has no origin to check.
QString ExitScript(const QString& key, const QString& address);

// Whether two addresses have the same origin: scheme, host and port, the port made explicit
// from the scheme's default.
bool SameOrigin(const QString& a, const QString& b);

// Whether a close request's argument names the key: both non-empty after trimming the argument,
// same length, equal with only ASCII letters folded.
bool CloseRequestNamesKey(const QString& argument, const QString& key);
