#pragma once
// The user's language as a browser on this desktop takes it: from the locale variables, in
// gettext's order (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as the engine's language tags.

#include <QString>
#include <QStringList>

struct TLocaleVariables {
  QString Language, LcAll, LcMessages, Lang;
};

TLocaleVariables LocaleVariablesFromEnvironment();

// "zh_CN.UTF-8" gives "zh-CN"; a bare "en" gives "en-US" and a bare "zh" "zh-CN", as the
// engine resolves them; "C", "POSIX" and what is not a locale name give an empty tag.
QString LanguageTag(const QString& localeName);

// The tags in order of preference: the first variable that is set decides (LANGUAGE may list
// several, separated by ':'); "en-US" when it names no language.
QStringList UserLanguages(const TLocaleVariables& variables);

// The Accept-Language value a browser sends for them: each tag, its language after it, later
// ones weighted less ("zh-CN,zh;q=0.9").
QString AcceptLanguageList(const QStringList& languages);
