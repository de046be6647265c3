/*
 * Keeps at most one information box per owner, as a direct child found by its object name: showing
 * again raises the open box instead of adding one, and closing finds that box and closes it. The
 * box deletes itself when closed, so a later show builds a new one.
 */
#include "uScreenCaptureNotice.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace {

constexpr char NoticeName[] = "ScreenCaptureNotice";

QMessageBox* OpenNotice(QWidget* owner) {
  // Direct children only, so a box with this name deeper in the owner's widget tree is never found
  // here.
  return owner->findChild<QMessageBox*>(QLatin1String(NoticeName), Qt::FindDirectChildrenOnly);
}

}  // namespace

void ShowScreenCaptureNotice(QWidget* owner) {
  if (QMessageBox* open = OpenNotice(owner)) {
    open->raise();
    return;
  }
  auto* box = new QMessageBox(
      QMessageBox::Information,
      QCoreApplication::translate("TScreenCaptureNotice", "Screen sharing"),
      QCoreApplication::translate(
          "TScreenCaptureNotice",
          "Your screen cannot be shared in a Wayland session: this program's web engine cannot "
          "capture the screen there.\n\nTo share your screen, log out and log in again with "
          "\"GNOME on Xorg\" (chosen with the gear button at the login screen)."),
      QMessageBox::Close, owner);
  box->setObjectName(QLatin1String(NoticeName));
  box->setTextFormat(Qt::PlainText);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

void CloseScreenCaptureNotice(QWidget* owner) {
  if (QMessageBox* open = OpenNotice(owner)) open->close();
}
