#pragma once
// The user's language for Qt: its default locale (before the application is made) and the
// translations of the program's texts and of Qt's own (once it is made).

#include <QString>
#include <QStringList>

// A language tag such as "zh-CN": the engine's --lang switch.
QStringList LanguageSwitches(const QString& tag);
void UseLanguage(const QString& tag);
// The program's translation is built in; Qt's own comes from the system's Qt translations
// (Debian: qt6-translations-l10n), where installed.
void InstallTranslations(const QString& tag);
