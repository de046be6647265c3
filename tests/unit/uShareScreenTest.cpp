// The form's handling of a page's request to share its screen, against the fake engine.

#include <QCoreApplication>
#include <QListWidget>

#include "uFormWorld.h"
#include "uShareScreen.h"
#include "uTestSupport.h"

namespace {

const QString Address = QStringLiteral("scheme://server/room/12345?user=7");

// A form that is open, and what the engine was told about each request it made.
struct TShareWorld : TFormWorld {
  QList<QList<int>> Answers;  // per request: the index shared, or -1 for a refusal

  TShareWorld() { Open(Address); }
  // An open dialog answers as it goes, into Answers: it must go first.
  ~TShareWorld() { delete Form.ShareScreenForm(); }

  void Request(const QStringList& sources = Strings("Screen 1", "Window A")) {
    const int n = Answers.size();
    Answers << QList<int>();
    Form.ChromiumDisplayMediaRequested(
        Form.ChromiumWindow1->ChromiumBrowser(),
        TCefDisplayMediaRequest(
            QStringLiteral("http://page.example:8080"), sources,
            [this, n](int i) { Answers[n] << i; }, [this, n] { Answers[n] << -1; }));
  }

  // Deferred deletes: the dialog goes once its answer is given.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST(ShareScreen, ARequestOpensTheDialogOverTheWindowWithTheFirstSourceChosen) {
  TShareWorld w;
  w.Request();
  TShareScreenForm* dialog = w.Form.ShareScreenForm();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->parentWidget(), &w.Form);
  EXPECT_EQ(dialog->windowTitle(), "Share your screen");
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  EXPECT_EQ(dialog->SourcesLst->count(), 2);
  EXPECT_EQ(dialog->SourcesLst->currentRow(), 0);
  EXPECT_EQ(w.Answers, QList<QList<int>>{{}});
}

enum TAnswerBy { Accept, AcceptSecond, Reject, CloseDialog, CloseWindow, Terminate };

struct TAnswerRow {
  const char* Name;
  TAnswerBy By;
  int Got;  // the index shared, or -1
};

const bool AnswerTable = RegisterTable<TAnswerRow>(
    "ShareScreen", __FILE__, __LINE__,
    {
        {"ShareSharesTheChosenSource", Accept, 0},
        {"ShareSharesAnotherSourceOnceChosen", AcceptSecond, 1},
        {"CancelRefuses", Reject, -1},
        {"ClosingTheDialogRefuses", CloseDialog, -1},
        {"ClosingTheWindowRefusesAndTakesTheDialogAwayFirst", CloseWindow, -1},
        {"ATerminationSignalRefusesAndTakesTheDialogAway", Terminate, -1},
    },
    [](const TAnswerRow& row) {
      TShareWorld w;
      w.Request();
      QPointer<TShareScreenForm> dialog = w.Form.ShareScreenForm();
      ASSERT_TRUE(dialog);
      switch (row.By) {
        case AcceptSecond:
          dialog->SourcesLst->setCurrentRow(1);
          [[fallthrough]];
        case Accept:
          dialog->accept();
          break;
        case Reject:
          dialog->reject();
          break;
        case CloseDialog:
          dialog->close();
          break;
        case CloseWindow:
          w.Form.close();
          break;
        case Terminate:
          w.Engine.TerminationHandler();
          break;
      }
      w.Settle();
      EXPECT_FALSE(dialog);
      EXPECT_EQ(w.Answers, QList<QList<int>>{{row.Got}});
      // The close goes on as without a dialog.
      const bool closing = row.By == CloseWindow || row.By == Terminate;
      EXPECT_EQ(w.Form.Closing(), closing);
      EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>(closing ? 1 : 0, true));
    });

TEST(ShareScreen, ASecondRequestWhileTheDialogIsOpenIsRefusedAtOnce) {
  TShareWorld w;
  w.Request();
  TShareScreenForm* first = w.Form.ShareScreenForm();
  w.Request();
  EXPECT_EQ(w.Form.ShareScreenForm(), first);
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{}, {-1}}));
  first->accept();
  w.Settle();
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{0}, {-1}}));
}

TEST(ShareScreen, AfterAnAnswerTheNextRequestOpensADialogAgain) {
  TShareWorld w;
  w.Request();
  w.Form.ShareScreenForm()->reject();
  w.Settle();
  w.Request();
  ASSERT_TRUE(w.Form.ShareScreenForm());
  EXPECT_EQ(w.Answers, (QList<QList<int>>{{-1}, {}}));
}

TEST(ShareScreen, ARequestWhileTheWindowIsClosingIsRefusedWithoutADialog) {
  TShareWorld w;
  w.Form.close();
  w.Request();
  EXPECT_FALSE(w.Form.ShareScreenForm());
  EXPECT_EQ(w.Answers, QList<QList<int>>{{-1}});
}

TEST(ShareScreen, NothingToShareLeavesOnlyCancel) {
  TShareWorld w;
  w.Request(QStringList());
  TShareScreenForm* dialog = w.Form.ShareScreenForm();
  ASSERT_TRUE(dialog);
  dialog->accept();  // as Enter would, were Share not disabled
  w.Settle();
  EXPECT_EQ(w.Answers, QList<QList<int>>{{-1}});
}

}  // namespace
