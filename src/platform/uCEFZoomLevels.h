#pragma once
// Page zoom as Chromium does it: a fixed ladder of levels, one level per host, kept with the
// profile.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class QUrl;

// The levels from 25 % to 500 %, as factors.
const QList<double>& ZoomSteps();
// The next level up (direction > 0) or down (direction < 0) from `factor`, which need not be one
// of the steps; 1.0 for a direction of 0. The ends of the ladder stay where they are.
double NextZoomFactor(double factor, int direction);
// The key a page's zoom is kept under: its host, in lower case; empty where there is none (an
// address without a host is zoomed for as long as it is shown, and not kept).
QString ZoomHost(const QUrl& url);

// Levels by host. The file is a JSON object of host to factor; anything in it that is not a host
// and a factor within the ladder's ends is left out, a factor between steps is taken to the
// nearest step, and 100 % is never kept (it is every host's default).
using TZoomLevels = QMap<QString, double>;
TZoomLevels ParseZoomLevels(const QByteArray& json);
QByteArray SerializeZoomLevels(const TZoomLevels& levels);
