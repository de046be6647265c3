/*
 * Answers each certificate error of a page as it arrives, from the application's setting read at
 * that moment.
 */
#include "uCEFCertificates.h"

#include <QWebEngineCertificateError>
#include <QWebEnginePage>

#include "uCEFApplication.h"

void AnswerCertificateErrors(QWebEnginePage* page) {
  QObject::connect(page, &QWebEnginePage::certificateError, page,
                   [](const QWebEngineCertificateError& error) {
                     auto answer = error;
                     // With no application object, the error is rejected.
                     if (GlobalCEFApp && GlobalCEFApp->IgnoreCertificateErrors())
                       answer.acceptCertificate();
                     else
                       answer.rejectCertificate();
                   });
}
