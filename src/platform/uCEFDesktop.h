#pragma once
// The one way out of the program to the desktop's default handler (the user's browser, mail
// program). Nothing else in the program hands an address to the desktop.

#include <QString>

// Hands `url` to the desktop if it is an http, https or mailto address; false otherwise, or
// when the desktop has no handler.
bool OpenInDesktop(const QString& url);
