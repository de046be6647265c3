#include "uShareScreen.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TShareScreenForm::TShareScreenForm(QWidget* owner, TCefDisplayMediaRequest request)
    : QDialog(owner), FRequest(std::move(request)) {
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

  SourcesLst = new QListWidget(this);
  SourcesLst->addItems(FRequest.Sources());
  SourcesLst->setCurrentRow(0);
  layout->addWidget(SourcesLst);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* share = buttons->addButton(tr("Share"), QDialogButtonBox::AcceptRole);
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
  share->setDefault(true);
  share->setEnabled(SourcesLst->count() > 0);
  layout->addWidget(buttons);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(SourcesLst, &QListWidget::itemActivated, this, &QDialog::accept);
  connect(this, &QDialog::finished, this, &TShareScreenForm::FormFinished);
}

void TShareScreenForm::FormFinished(int result) {
  if (result == QDialog::Accepted)
    FRequest.Share(SourcesLst->currentRow());
  else
    FRequest.Refuse();
}
