#pragma once
// What a page's certificate that fails validation gets: refused, unless the settings say to
// accept such certificates. The same for the browser's page and its popups.

class QWebEnginePage;

void AnswerCertificateErrors(QWebEnginePage* page);
