/*
 * Keeps page zoom on a fixed ladder of factors, built once from percentages. NextZoomFactor moves
 * one rung up or down, and the parse and serialize pair turn the per-host map into JSON and back.
 * Parsing keeps only lower-case host keys and factors within the ladder's ends, snapped to a rung.
 * Both directions drop 100 %, so the map only holds levels that differ from the default.
 */
#include "uCEFZoomLevels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>

namespace {

// Chromium's zoom ladder, in percent.
constexpr double StepPercents[] = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                   125, 150, 175, 200, 250, 300, 400, 500};

// Two factors this close are one level (a factor read back through the engine is not exact).
constexpr double Tolerance = 0.005;

// Starts from 1.0 and takes a step only when it is strictly closer, so 0.285 becomes 0.25: it is
// 0.035 from 0.25 and 0.045 from 0.33.
double Nearest(double factor) {
  double best = 1.0;
  for (double step : ZoomSteps()) {
    if (std::abs(step - factor) < std::abs(best - factor)) best = step;
  }
  return best;
}

}  // namespace

const QList<double>& ZoomSteps() {
  static const QList<double> steps = [] {
    QList<double> list;
    for (double percent : StepPercents) list << percent / 100.0;
    return list;
  }();
  return steps;
}

double NextZoomFactor(double factor, int direction) {
  const auto& steps = ZoomSteps();
  // A non-finite factor goes back to 100 %, whatever the direction.
  if (direction == 0 || !std::isfinite(factor)) return 1.0;
  if (direction > 0) {
    for (double step : steps) {
      // Tolerance keeps a factor read back slightly off a step from counting as below it: 0.997
      // going up gives 1.1, not 1.0.
      if (step > factor + Tolerance) return step;
    }
    // Any factor above 4.995 gets 5.0, even one above the ladder, which is then a step down.
    return steps.last();
  }
  for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
    if (*it < factor - Tolerance) return *it;
  }
  // Likewise any factor below 0.255 gets 0.25.
  return steps.first();
}

QString ZoomHost(const QUrl& url) { return url.host().toLower(); }

TZoomLevels ParseZoomLevels(const QByteArray& json) {
  TZoomLevels levels;
  const QJsonDocument document = QJsonDocument::fromJson(json);
  if (!document.isObject()) return levels;
  const QJsonObject object = document.object();
  for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
    const QString host = it.key();
    const double factor = it.value().toDouble(-1);
    // A key passes only if it comes back unchanged as a URL's host, which rejects upper case, a
    // port or a path.
    if (host.isEmpty() || host != ZoomHost(QUrl(QStringLiteral("http://") + host))) continue;
    // A value that is not a number reads as -1 and fails this range test.
    if (!(factor >= ZoomSteps().first() - Tolerance && factor <= ZoomSteps().last() + Tolerance))
      continue;
    const double level = Nearest(factor);
    if (level != 1.0) levels.insert(host, level);
  }
  return levels;
}

QByteArray SerializeZoomLevels(const TZoomLevels& levels) {
  QJsonObject object;
  for (auto it = levels.constBegin(); it != levels.constEnd(); ++it) {
    if (!it.key().isEmpty() && it.value() != 1.0) object.insert(it.key(), it.value());
  }
  return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
