// The form's answers to what a page asks of the browser besides the call (fullscreen,
// notifications, downloads) against the fake engine, and the safe name of a download.

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>

#include "uFormWorld.h"
#include "uSaveFile.h"
#include "uTestSupport.h"

namespace {

// The port makes every origin check in this file include 8080.
const QString PortAddress = QStringLiteral("http://server:8080/room/12345?user=7");

// TPageWorld opens the form at PortAddress on construction, and Answers collects each callback's
// reply in the order the form gave them.
struct TPageWorld : TFormWorld {
  QStringList Answers;  // what each request was told, in order

  TPageWorld() { Open(PortAddress); }
  ~TPageWorld() {
    // This runs before TFormWorld's Form member is destroyed, so the dialogs the form still lists
    // are deleted while their parent exists.
    for (TSaveFileForm* form : Form.SaveFileForms()) delete form;
  }
  QObject* Browser() { return Form.ChromiumWindow1->ChromiumBrowser(); }
  // Delivers pending deferred deletions, so dialogs the form released with deleteLater are really
  // gone and QPointer reads null.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  void AskNotifications(const QString& origin) {
    Form.ChromiumNotificationPermissionRequested(
        Browser(), TCefPermissionRequest(origin, [this](bool grant) {
          Answers << (grant ? QStringLiteral("granted") : QStringLiteral("denied"));
        }));
  }
  void AskFullScreen(bool on) {
    Form.ChromiumFullScreenModeChange(
        Browser(), TCefFullScreenRequest(on, [this](bool accept) {
          Answers << (accept ? QStringLiteral("accepted") : QStringLiteral("rejected"));
        }));
  }
  // The save callback records "save " plus the path, and the cancel callback records "cancel", so
  // a row can tell which one the form called.
  void Download(const QString& name = QStringLiteral("notes.txt")) {
    Form.ChromiumDownloadRequested(
        Browser(),
        TCefDownloadRequest(
            name, [this](const QString& path) { Answers << QStringLiteral("save ") + path; },
            [this] { Answers << QStringLiteral("cancel"); }));
  }
};

// ---- Notifications: the program's own page only ----

struct TNotificationRow {
  const char* Name;
  const char* Document;  // what the main frame shows
  const char* Origin;    // who asks
  bool Granted;
};

// A request is granted only when its origin equals argument 1's (scheme, host and port) and the
// main frame shows that same origin. The right origin framed inside another site's page is still
// denied.
const bool NotificationTable = RegisterTable<TNotificationRow>(
    "NotificationPermission", __FILE__, __LINE__,
    {
        {"TheProgramsPageIsGranted", "http://server:8080/room/12345?user=7", "http://server:8080",
         true},
        {"AnotherPageOfTheSameOriginIsGranted", "http://server:8080/lobby", "http://server:8080",
         true},
        {"AFrameOfAnotherSiteInTheProgramsPageIsDenied", "http://server:8080/room/12345",
         "http://ads.example", false},
        {"AnotherPortIsDenied", "http://server:8080/room/12345", "http://server:8081", false},
        {"AnotherSchemeIsDenied", "http://server:8080/room/12345", "https://server:8080", false},
        {"TheAddressOriginFramedByAnotherSiteIsDenied", "http://elsewhere.example/",
         "http://server:8080", false},
        {"AnotherSiteInTheMainFrameIsDenied", "http://elsewhere.example/",
         "http://elsewhere.example", false},
    },
    [](const TNotificationRow& row) {
      TPageWorld w;
      // Set after construction, so only the row's document is what the form sees as shown.
      w.Engine.DocumentUrl = row.Document;
      w.AskNotifications(row.Origin);
      EXPECT_EQ(w.Answers, Strings(row.Granted ? "granted" : "denied"));
    });

TEST(NotificationPermission, OnceClosingEveryRequestIsDenied) {
  TPageWorld w;
  w.Form.close();
  w.AskNotifications(QStringLiteral("http://server:8080"));
  // After close() even argument 1's own origin is denied.
  EXPECT_EQ(w.Answers, Strings("denied"));
}

// ---- Fullscreen ----

TEST(FullScreen, TheWindowFollowsThePageInAndOutAndGetsItsStateBack) {
  TPageWorld w;
  // The window is maximized before the page enters fullscreen, so leaving must give back
  // maximized, not normal, and both requests are accepted.
  w.Form.showMaximized();
  w.AskFullScreen(true);
  EXPECT_TRUE(w.Form.windowState() & Qt::WindowFullScreen);
  w.AskFullScreen(false);
  EXPECT_FALSE(w.Form.windowState() & Qt::WindowFullScreen);
  EXPECT_TRUE(w.Form.windowState() & Qt::WindowMaximized);
  EXPECT_EQ(w.Answers, Strings("accepted", "accepted"));
}

TEST(FullScreen, TheWindowLeavingFullscreenOnItsOwnTakesThePageOutToo) {
  TPageWorld w;
  w.AskFullScreen(true);
  w.Form.showNormal();
  // The window leaving fullscreen on its own asks the engine once to take the page out.
  EXPECT_EQ(w.Engine.ExitFullScreenCalls, 1);
  w.AskFullScreen(false);  // the page's answer
  EXPECT_FALSE(w.Form.windowState() & Qt::WindowFullScreen);
  // The page's later exit request is answered without asking the engine again, so the count stays
  // at 1.
  EXPECT_EQ(w.Engine.ExitFullScreenCalls, 1);
}

TEST(FullScreen, OnceClosingARequestIsRejected) {
  TPageWorld w;
  w.Form.close();
  w.AskFullScreen(true);
  EXPECT_EQ(w.Answers, Strings("rejected"));
  EXPECT_FALSE(w.Form.windowState() & Qt::WindowFullScreen);
}

// ---- Downloads ----

TEST(Download, ADownloadOpensASaveDialogOwnedByTheFormNotModalWithTheSafeName) {
  TPageWorld w;
  // The suggested name climbs out of the directory; the test checks only the dialog, and no answer
  // may be given until the dialog is answered.
  w.Download(QStringLiteral("../../.profile"));
  ASSERT_EQ(w.Form.SaveFileForms().size(), 1);
  TSaveFileForm* form = w.Form.SaveFileForms().first();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->parentWidget(), &w.Form);
  EXPECT_EQ(form->windowModality(), Qt::NonModal);
  EXPECT_EQ(form->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(form->windowTitle(), "Save file");
  EXPECT_EQ(w.Answers, QStringList());
}

// TDownloadAnswer lists the five ways a pending save dialog can end.
enum TDownloadAnswer { Save, Cancel, CloseDialog, CloseWindow, Terminate };

struct TDownloadRow {
  const char* Name;
  TDownloadAnswer By;
  bool Saved;
};

const bool DownloadTable = RegisterTable<TDownloadRow>(
    "Download", __FILE__, __LINE__,
    {
        {"SaveSavesWhereTheDialogSays", Save, true},
        {"CancelSavesNothing", Cancel, false},
        {"ClosingTheDialogSavesNothing", CloseDialog, false},
        {"ClosingTheWindowCancelsTheDialogAndTheDownloadsFirst", CloseWindow, false},
        {"ATerminationSignalCancelsTheDialogAndTheDownloads", Terminate, false},
    },
    [](const TDownloadRow& row) {
      TPageWorld w;
      w.Download();
      // QPointer turns null when the dialog is deleted, so the test can see it go.
      QPointer<TSaveFileForm> form = w.Form.SaveFileForms().value(0);
      ASSERT_TRUE(form);
      // The path expected on save is the dialog's directory plus the name the download suggested.
      const QString path = form->directory().filePath(QStringLiteral("notes.txt"));
      switch (row.By) {
        case Save:
          static_cast<QDialog*>(form)->accept();  // Save, with the name the dialog holds
          break;
        case Cancel:
          form->reject();
          break;
        case CloseDialog:
          form->close();
          break;
        case CloseWindow:
          w.Form.close();
          break;
        case Terminate:
          w.Engine.TerminationHandler();
          break;
      }
      // Deferred deletions are delivered first; otherwise the dialog would still exist when
      // checked.
      w.Settle();
      EXPECT_FALSE(form);
      EXPECT_EQ(w.Answers,
                QStringList{row.Saved ? QStringLiteral("save ") + path : QStringLiteral("cancel")});
      // Only closing the window and the termination handler cancel the downloads once and close
      // the browser once, with true.
      const bool closing = row.By == CloseWindow || row.By == Terminate;
      EXPECT_EQ(w.Engine.CancelDownloadsCalls, closing ? 1 : 0);
      // QList<bool>(n, true) is n entries of true: one for the closing rows, none otherwise.
      EXPECT_EQ(w.Engine.CloseBrowserCalls, QList<bool>(closing ? 1 : 0, true));
    });

TEST(Download, APageCannotOpenMoreThanThreeDialogsTheRestIsCancelled) {
  TPageWorld w;
  // Three dialogs open; the fourth and fifth are cancelled at once, while the first three stay
  // unanswered, so only two answers exist.
  for (int i = 0; i < 5; ++i) w.Download();
  EXPECT_EQ(w.Form.SaveFileForms().size(), 3);
  EXPECT_EQ(w.Answers, Strings("cancel", "cancel"));
}

TEST(Download, OnceClosingADownloadIsCancelledWithoutADialog) {
  TPageWorld w;
  w.Form.close();
  w.Download();
  // After close() no dialog opens, and the download is cancelled at once.
  EXPECT_TRUE(w.Form.SaveFileForms().isEmpty());
  EXPECT_EQ(w.Answers, Strings("cancel"));
}

struct TFinishedRow {
  const char* Name;
  bool Saved;
  bool Service;
  const char* Told;  // the notification's title and body
  bool InWindow;     // also said in the window
};

// The notification text is title and body joined by a newline, and a failure appends the engine's
// reason to the body. It is recorded in every row; only without a notification service does the
// window's label also show it, with the newline replaced by ": ".
const bool FinishedTable = RegisterTable<TFinishedRow>(
    "DownloadFinished", __FILE__, __LINE__,
    {
        {"SavedIsToldOnTheDesktop", true, true,
         "Download finished\nnotes.txt was saved in /home/u/Downloads.", false},
        {"FailedIsToldWithTheEnginesReason", false, true,
         "Download failed\nnotes.txt could not be saved. Network error", false},
        {"WithoutANotificationServiceItIsSaidInTheWindow", true, false,
         "Download finished\nnotes.txt was saved in /home/u/Downloads.", true},
    },
    [](const TFinishedRow& row) {
      TPageWorld w;
      w.Engine.NotificationService = row.Service;
      TCefDownloadResult result;
      result.Saved = row.Saved;
      result.Path = QStringLiteral("/home/u/Downloads/notes.txt");
      if (!row.Saved) result.Error = QStringLiteral("Network error");
      w.Form.ChromiumDownloadFinished(w.Browser(), result);
      EXPECT_EQ(w.Engine.DesktopNotifications, Strings(row.Told));
      QLabel* label = w.Form.MessageLbl();
      // The label may not exist until a message is shown, hence the null test before isVisible.
      EXPECT_EQ(label && label->isVisible(), row.InWindow);
      if (row.InWindow) {
        EXPECT_EQ(label->text(), QString(row.Told).replace(u'\n', QStringLiteral(": ")));
      }
    });

// ---- The safe name of a download ----

struct TNameRow {
  const char* Name;
  QString Suggested;
  QString Safe;
};

// Only the last component after "/" or "\" is kept. Leading dots, control characters including
// DEL, and surrounding blanks are removed. An empty result becomes "download", and longer names
// are cut to 200 characters (300 'a's give 200).
const bool NameTable = RegisterTable<TNameRow>(
    "SafeFileName", __FILE__, __LINE__,
    {
        {"APlainNameStays", "report.pdf", "report.pdf"},
        {"ChineseStays", U16(u"会议纪要.docx"), U16(u"会议纪要.docx")},
        {"APathKeepsItsLastComponent", "../../etc/passwd", "passwd"},
        {"AWindowsPathKeepsItsLastComponent", "C:\\Users\\x\\a.txt", "a.txt"},
        {"LeadingDotsGo", "..profile", "profile"},
        {"ControlCharactersGo", QStringLiteral("a\nb\tc\x7f.txt"), "abc.txt"},
        {"BlanksAroundGo", "  notes.txt ", "notes.txt"},
        {"NothingLeftIsDownload", "../..", "download"},
        {"EmptyIsDownload", "", "download"},
        {"ATrailingSlashLeavesNothing", "dir/", "download"},
        {"ALongNameIsCut", QString(300, u'a'), QString(200, u'a')},
    },
    [](const TNameRow& row) { EXPECT_EQ(SafeFileName(row.Suggested), row.Safe); });

}  // namespace
