/*
 * Keeps a screen-share request's state in one shared record, so every copy of a
 * TCefDisplayMediaRequest answers the same request, and the record's destructor refuses it if no
 * copy answered. TCefDisplayMediaCalls collects call reports by origin, in separate tables for
 * main frames and for other frames. Called records a report, and Take returns the reports that are
 * still fresh and empties both tables, so frames report first and the caller takes when the
 * request arrives.
 */
#include "uCEFDisplayMedia.h"

namespace {

// So many frames' reports are kept at once; a report beyond that is dropped.
constexpr qsizetype MaxReportingFrames = 64;

// Drops every report older than WaitMs, and any stamped later than nowMs, so a clock that went
// back cannot keep a report alive. With WaitMs 5000 and nowMs 12000, a report at 6000 (6000 ms
// old) goes and one at 7000 (5000 ms old) stays.
void Forget(QHash<QString, qint64>& reports, qint64 nowMs) {
  for (auto report = reports.begin(); report != reports.end();) {
    if (nowMs < report.value() || nowMs - report.value() > TCefDisplayMediaCalls::WaitMs)
      report = reports.erase(report);
    else
      ++report;
  }
}

}  // namespace

struct TCefDisplayMediaRequest::TState {
  QString Origin;
  QStringList Sources;
  TCefUserGesture Gesture;
  QList<TCefFrameRef> Callers;
  std::function<void(int)> ShareWith;
  std::function<void()> RefuseWith;
  bool Answered = false;

  ~TState() {
    if (!Answered && RefuseWith) RefuseWith();
  }
};

TCefDisplayMediaRequest::TCefDisplayMediaRequest(QString origin, QStringList sources,
                                                 std::function<void(int)> share,
                                                 std::function<void()> refuse)
    : FState(std::make_shared<TState>()) {
  FState->Origin = std::move(origin);
  FState->Sources = std::move(sources);
  FState->ShareWith = std::move(share);
  FState->RefuseWith = std::move(refuse);
}

const QString& TCefDisplayMediaRequest::Origin() const {
  static const QString none;
  return FState ? FState->Origin : none;
}

const QStringList& TCefDisplayMediaRequest::Sources() const {
  static const QStringList none;
  return FState ? FState->Sources : none;
}

const TCefUserGesture& TCefDisplayMediaRequest::Gesture() const {
  static const TCefUserGesture none;
  return FState ? FState->Gesture : none;
}

void TCefDisplayMediaRequest::SetGesture(const TCefUserGesture& gesture) {
  if (FState) FState->Gesture = gesture;
}

const QList<TCefFrameRef>& TCefDisplayMediaRequest::Callers() const {
  static const QList<TCefFrameRef> none;
  return FState ? FState->Callers : none;
}

void TCefDisplayMediaRequest::SetCallers(QList<TCefFrameRef> callers) {
  if (FState) FState->Callers = std::move(callers);
}

bool TCefDisplayMediaRequest::Answered() const { return !FState || FState->Answered; }

void TCefDisplayMediaRequest::Share(int index) const {
  if (Answered()) return;
  // An index outside Sources, such as 2 with two sources, counts as a refusal rather than being
  // ignored, so the request still gets its one answer.
  if (index < 0 || index >= FState->Sources.size()) return Refuse();
  FState->Answered = true;
  if (FState->ShareWith) FState->ShareWith(index);
}

void TCefDisplayMediaRequest::Refuse() const {
  if (Answered()) return;
  FState->Answered = true;
  if (FState->RefuseWith) FState->RefuseWith();
}

void TCefDisplayMediaCalls::Called(const TCefFrameRef& frame, qint64 nowMs) {
  QHash<QString, qint64>& reports = frame.IsMain() ? FMain : FFrames;
  Forget(reports, nowMs);
  // Once a table holds 64 origins a new origin is dropped, but one already there still has its
  // time renewed.
  if (reports.size() >= MaxReportingFrames && !reports.contains(frame.GetOrigin())) return;
  reports.insert(frame.GetOrigin(), nowMs);
}

QList<TCefFrameRef> TCefDisplayMediaCalls::Take(qint64 nowMs) {
  QList<TCefFrameRef> frames;
  for (auto* reports : {&FMain, &FFrames}) {
    Forget(*reports, nowMs);
    for (auto report = reports->cbegin(); report != reports->cend(); ++report)
      frames << TCefFrameRef(report.key(), reports == &FMain);
    reports->clear();
  }
  return frames;
}
