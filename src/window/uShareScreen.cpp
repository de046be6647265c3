#include "uShareScreen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "uAddressKey.h"

bool FollowsUserGesture(const TCefUserGesture& gesture, quint64 lastUsedSerial) {
  return gesture.AgeMs >= 0 && gesture.AgeMs <= ShareGestureMs && gesture.Serial > lastUsedSerial;
}

bool OtherSitesAsked(const QList<TCefFrameRef>& callers, const QString& document) {
  for (const TCefFrameRef& caller : callers)
    if (!SameOrigin(caller.GetOrigin(), document)) return true;
  return false;
}

bool OnlyOtherSitesAsked(const QList<TCefFrameRef>& callers, const QString& document) {
  for (const TCefFrameRef& caller : callers)
    if (SameOrigin(caller.GetOrigin(), document)) return false;
  return !callers.isEmpty();
}

namespace {

// Only the user's deliberate choice picks a source: the focus does not make an item current (a
// list's default on a focus by keyboard), and typing does not search the list.
class TSourceList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  void keyboardSearch(const QString&) override {}
  void focusInEvent(QFocusEvent* event) override {
    QListWidget::focusInEvent(event);
    if (selectedItems().isEmpty()) selectionModel()->clearCurrentIndex();
  }
};

bool IsInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

bool IsEscape(const QEvent* event) {
  return (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
          event->type() == QEvent::ShortcutOverride) &&
         static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

}  // namespace

TShareScreenForm::TShareScreenForm(QWidget* owner, TCefDisplayMediaRequest request,
                                   std::function<qint64()> clockMs)
    : QDialog(owner), FRequest(std::move(request)), FClockMs(std::move(clockMs)) {
  setWindowTitle(tr("Share your screen"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Neither the page nor the window waits for the answer: the call goes on meanwhile.
  setWindowModality(Qt::NonModal);

  auto* layout = new QVBoxLayout(this);
  // Plain text: the origin is the page's to choose.
  auto* prompt = new QLabel(this);
  prompt->setTextFormat(Qt::PlainText);
  prompt->setText(tr("%1 asks to see your screen. Choose what to share:").arg(FRequest.Origin()));
  prompt->setWordWrap(true);
  layout->addWidget(prompt);

  SourcesLst = new TSourceList(this);
  SourcesLst->setSelectionMode(QAbstractItemView::SingleSelection);
  SourcesLst->addItems(FRequest.Sources());
  layout->addWidget(SourcesLst);

  // No default button: Enter shares only from a focused Share or a chosen source. A click
  // does not focus a button, so a click ignored in the first second leaves the focus where it
  // was.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  CancelBtn = new QPushButton(tr("Cancel"), this);
  ShareBtn = new QPushButton(tr("Share"), this);
  for (QPushButton* button : {CancelBtn, ShareBtn}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
  // Share on the right, as the desktop has it; the focus goes from the list to Share first.
  setTabOrder(SourcesLst, ShareBtn);
  setTabOrder(ShareBtn, CancelBtn);
  SourcesLst->setFocus();

  ArmTmr = new QTimer(this);
  ArmTmr->setSingleShot(true);
  ArmTmr->setInterval(int(ShareArmMs));
  UpdateShareBtn();

  connect(ShareBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(SourcesLst, &QListWidget::itemSelectionChanged, this, &TShareScreenForm::UpdateShareBtn);
  connect(ArmTmr, &QTimer::timeout, this, &TShareScreenForm::ArmTmrTimer);
  connect(this, &QDialog::finished, this, &TShareScreenForm::FormFinished);
  // Every widget of the dialog, so that input is held back wherever it lands.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

void TShareScreenForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (FShownMs >= 0) return;
  FShownMs = FClockMs();
  ArmTmr->start();
}

void TShareScreenForm::ArmTmrTimer() {
  ArmTmr->stop();
  FArmed = true;
  UpdateShareBtn();
}

bool TShareScreenForm::AnswerInstead(const TCefDisplayMediaRequest& request) {
  if (FRequest.Answered() || request.Answered() || request.Origin() != FRequest.Origin() ||
      request.Sources() != FRequest.Sources())
    return false;
  FRequest.Refuse();
  FRequest = request;
  return true;
}

int TShareScreenForm::ChosenSource() const {
  const QList<QListWidgetItem*> chosen = SourcesLst->selectedItems();
  if (!chosen.isEmpty()) return SourcesLst->row(chosen.first());
  return SourcesLst->count() == 1 ? 0 : -1;
}

void TShareScreenForm::UpdateShareBtn() {
  // Greyed out in the first second, and while there is nothing or more than one thing to share
  // and none chosen.
  ShareBtn->setEnabled(FArmed && ChosenSource() >= 0);
}

bool TShareScreenForm::IgnoresInput(const QEvent* event) const {
  if (!IsInput(event) || IsEscape(event)) return false;
  if (!FArmed) return true;
  // An input that happened in the first second but reaches the dialog only now, on a busy
  // machine, is ignored as well: the window system's event times and our clock are the same
  // monotonic clock here. A time that does not fit (another clock) leaves the timer alone to
  // decide.
  const auto* input = static_cast<const QInputEvent*>(event);
  if (FShownMs < 0) return false;
  const qint64 now = FClockMs();
  const qint32 ago = qint32(quint32(now) - quint32(input->timestamp()));
  return ago >= 0 && ago < 60000 && now - ago < FShownMs + ShareArmMs;
}

bool TShareScreenForm::eventFilter(QObject* watched, QEvent* event) {
  if (IgnoresInput(event)) return true;
  return QDialog::eventFilter(watched, event);
}

void TShareScreenForm::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (!enter || (event->modifiers() | Qt::KeypadModifier) != Qt::KeypadModifier)
    return QDialog::keyPressEvent(event);
  // Enter acts only on what the user moved to: Share, Cancel, or a source chosen in the list.
  QWidget* focus = focusWidget();
  if (focus == CancelBtn) return reject();
  const bool chosen = !SourcesLst->selectedItems().isEmpty();
  if ((focus == ShareBtn || (focus == SourcesLst && chosen)) && ShareBtn->isEnabled()) accept();
}

void TShareScreenForm::FormFinished(int result) {
  // Only Share, once the first second is over, shares; every other end refuses.
  if (result == QDialog::Accepted && ShareBtn->isEnabled())
    FRequest.Share(ChosenSource());
  else
    FRequest.Refuse();
}
