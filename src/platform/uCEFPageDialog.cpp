/*
 * Runs each page dialog in a nested event loop and keeps a list of open dialogs, so EndPageDialogs
 * can end them all. RunPageDialog registers its dialog with a pointer to its local ended flag.
 * EndPageDialogs sets each flag and rejects the dialog, whose finished signal quits that loop.
 */
#include "uCEFPageDialog.h"

#include <QEventLoop>
#include <QInputDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <memory>

namespace {

struct TOpenDialog {
  QPointer<QDialog> Dialog;
  bool* Ended;
};

QList<TOpenDialog> OpenDialogs;

std::unique_ptr<QDialog> MakeDialog(QWidget* parent, TPageDialogKind kind, const QString& title,
                                    const QString& text, const QString& defaultValue) {
  if (kind == TPageDialogKind::Prompt) {
    auto input = std::make_unique<QInputDialog>(parent);
    input->setWindowTitle(title);
    // Escaped so that the page's text shows as written and is not read as markup by the label.
    input->setLabelText(text.toHtmlEscaped());
    input->setTextValue(defaultValue);
    return input;
  }
  const auto buttons = kind == TPageDialogKind::Confirm
                           ? QMessageBox::Ok | QMessageBox::Cancel
                           : QMessageBox::StandardButtons(QMessageBox::Ok);
  auto box = std::make_unique<QMessageBox>(QMessageBox::Information, title, text, buttons, parent);
  // The page's text, never markup of ours.
  box->setTextFormat(Qt::PlainText);
  return box;
}

}  // namespace

TPageDialogAnswer RunPageDialog(QWidget* parent, TPageDialogKind kind, const QString& title,
                                const QString& text, const QString& defaultValue) {
  const auto dialog = MakeDialog(parent, kind, title, text, defaultValue);
  dialog->setWindowModality(Qt::NonModal);
  bool ended = false;
  QEventLoop loop;
  QObject::connect(dialog.get(), &QDialog::finished, &loop, &QEventLoop::quit);
  OpenDialogs.append({dialog.get(), &ended});
  dialog->show();
  loop.exec();
  // The entry is removed by the address of this call's own flag, so nested dialogs each remove
  // only their own entry. It must go before return, because it points to a local.
  OpenDialogs.removeIf([&](const TOpenDialog& open) { return open.Ended == &ended; });
  dialog->hide();

  TPageDialogAnswer answer;
  // An ended dialog was rejected by EndPageDialogs, so its buttons say nothing. Alert and confirm
  // count as accepted, and a prompt as cancelled.
  if (ended) {
    answer.Accepted = kind != TPageDialogKind::Prompt;
    return answer;
  }
  if (kind == TPageDialogKind::Prompt) {
    const auto* input = static_cast<QInputDialog*>(dialog.get());
    answer.Accepted = input->result() == QDialog::Accepted;
    if (answer.Accepted) answer.Text = input->textValue();
  } else {
    const auto* box = static_cast<QMessageBox*>(dialog.get());
    // Closed by Escape or the window's close, clickedButton gives no Ok, so the answer is not
    // accepted.
    answer.Accepted = box->standardButton(box->clickedButton()) == QMessageBox::Ok;
  }
  return answer;
}

void EndPageDialogs() {
  for (const auto& open : OpenDialogs) {
    *open.Ended = true;
    if (open.Dialog) open.Dialog->reject();
  }
}
