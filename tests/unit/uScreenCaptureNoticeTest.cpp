// The program's texts in Simplified Chinese, and a share request in a session where the engine
// cannot capture the screen.

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "uFormWorld.h"
#include "uShareScreen.h"
#include "uTestSupport.h"

namespace {

// Opens the form on Address when built. On destruction it deletes any share dialog still open
// while Answers still exists, since the request's callbacks append to it.
struct TRequestWorld : TFormWorld {
  QList<int> Answers;  // the index shared, or -1 for a refusal

  TRequestWorld() { Open(Address); }
  ~TRequestWorld() { delete Form.ShareScreenForm(); }

  // Each pressed request takes a fresh press number, so the form never sees it as a press an
  // earlier request already used.
  quint64 Presses = 0;

  // A request right after a new press of the user's in the page, or without one.
  void Request(bool pressed = true) {
    // The accept callback records the chosen index and the refusal callback records -1, both into
    // Answers.
    TCefDisplayMediaRequest request(
        QStringLiteral("http://page.example:8080"), Strings("Screen 1"),
        [this](int i) { Answers << i; }, [this] { Answers << -1; });
    // The press is 10 ms old; with no gesture set, the request counts as made without a press.
    if (pressed) request.SetGesture({10, ++Presses});
    Form.ChromiumDisplayMediaRequested(Form.ChromiumWindow1->ChromiumBrowser(), request);
  }
  QMessageBox* Notice() const {
    return Form.findChild<QMessageBox*>(QStringLiteral("ScreenCaptureNotice"));
  }
  // Runs pending deferred deletes, so a notice or dialog that scheduled its own deletion is gone
  // before it is looked up again.
  void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// The texts are sorted, as are the expected ones, so the order of the buttons in the dialog does
// not matter.
QStringList ButtonTexts(const QWidget* dialog) {
  QStringList texts;
  for (const QPushButton* button : dialog->findChildren<QPushButton*>()) texts << button->text();
  texts.sort();
  return texts;
}

struct TLanguageRow {
  const char* Name;
  const char* Translation;  // under :/i18n; none: the program's own English
  QString Title;
  QStringList Buttons;
};

const bool ShareDialogLanguageTable = RegisterTable<TLanguageRow>(
    "ShareDialogLanguage", __FILE__, __LINE__,
    {
        {"English", nullptr, "Share your screen", Strings("Cancel", "Share")},
        {"SimplifiedChinese", "lunvar_zh_CN.qm", QStringLiteral(u"共享您的屏幕"),
         Strings(QStringLiteral(u"共享"), QStringLiteral(u"取消"))},
    },
    [](const TLanguageRow& row) {
      // The translator is installed before the world is built, and the inner block destroys the
      // world and its dialog before the translator is removed, so later tests see the program's
      // English again.
      QTranslator translator;
      if (row.Translation) {
        ASSERT_TRUE(
            translator.load(QString::fromLatin1(row.Translation), QStringLiteral(":/i18n")));
        QCoreApplication::installTranslator(&translator);
      }
      {
        TRequestWorld w;
        w.Request();
        ASSERT_TRUE(w.Form.ShareScreenForm());
        EXPECT_EQ(w.Form.ShareScreenForm()->windowTitle(), row.Title);
        QStringList expected = row.Buttons;
        expected.sort();
        EXPECT_EQ(ButtonTexts(w.Form.ShareScreenForm()), expected);
      }
      QCoreApplication::removeTranslator(&translator);
    });

TEST(ScreenCaptureUnavailable, ARequestIsRefusedAtOnceWithANoticeAndNoShareDialog) {
  TRequestWorld w;
  w.Engine.ScreenCaptureAvailable = false;
  w.Request();
  // The request is refused as it is made, not when the notice is closed.
  EXPECT_EQ(w.Answers, QList<int>{-1});
  EXPECT_FALSE(w.Form.ShareScreenForm());
  QMessageBox* notice = w.Notice();
  ASSERT_TRUE(notice);
  EXPECT_TRUE(notice->isVisible());
  EXPECT_EQ(notice->windowModality(), Qt::NonModal);
  EXPECT_EQ(notice->parentWidget(), &w.Form);
  EXPECT_TRUE(notice->text().contains(QStringLiteral("GNOME on Xorg")));

  // Another request: refused too, and still one notice.
  w.Request();
  EXPECT_EQ(w.Answers, (QList<int>{-1, -1}));
  // A second refusal shows no second notice; exactly one message box remains a child of the form.
  EXPECT_EQ(w.Form.findChildren<QMessageBox*>().size(), 1);

  // Its close button ends it.
  notice->button(QMessageBox::Close)->click();
  w.Settle();
  EXPECT_FALSE(w.Notice());
}

TEST(ScreenCaptureUnavailable, TheWindowsCloseTakesTheNoticeAway) {
  TRequestWorld w;
  w.Engine.ScreenCaptureAvailable = false;
  w.Request();
  ASSERT_TRUE(w.Notice());
  w.Form.close();
  w.Settle();
  EXPECT_FALSE(w.Notice());
  // Taking the notice away does not stop the window's own close.
  EXPECT_TRUE(w.Form.Closing());
}

TEST(ScreenCaptureUnavailable, NoNoticeForARequestWithoutTheUsersPress) {
  TRequestWorld w;
  w.Engine.ScreenCaptureAvailable = false;
  // Without a press, the refusal stays silent.
  w.Request(false);
  EXPECT_EQ(w.Answers, QList<int>{-1});
  EXPECT_FALSE(w.Notice());
}

TEST(ScreenCaptureUnavailable, NoNoticeOnceTheWindowIsClosing) {
  TRequestWorld w;
  w.Engine.ScreenCaptureAvailable = false;
  // The window closes first, so the later request is refused with no notice shown.
  w.Form.close();
  w.Request();
  EXPECT_EQ(w.Answers, QList<int>{-1});
  EXPECT_FALSE(w.Notice());
}

}  // namespace
