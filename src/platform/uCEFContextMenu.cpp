/*
 * Turns the engine's custom context-menu request into a menu that the handler builds.
 * ConnectContextMenu switches the view to custom menus. On each request it turns the view's last
 * request into TCefContextMenuParams, lets the handler fill a TCefMenuModel and builds a QMenu
 * from it, tracked by the dialog guard. Labels come from TCefContextMenu::Text and actions from
 * Action, which map the same six commands. Copying a link address skips the engine's action and
 * puts plain text on the clipboard.
 */
#include "uCEFContextMenu.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWebEngineContextMenuRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "uCEFFileDialog.h"

namespace {

struct TCefContextMenu {
  Q_DECLARE_TR_FUNCTIONS(TCefContextMenu)
 public:
  static QString Text(TCefMenuCommand command) {
    switch (command) {
      case TCefMenuCommand::Cut:
        return tr("Cu&t");
      case TCefMenuCommand::Copy:
        return tr("&Copy");
      case TCefMenuCommand::Paste:
        return tr("&Paste");
      case TCefMenuCommand::SelectAll:
        return tr("Select &all");
      case TCefMenuCommand::CopyLinkAddress:
        return tr("Copy &link address");
      case TCefMenuCommand::CopyImage:
        return tr("Copy ima&ge");
    }
    // Reached only for a value outside the six enumerators, which then gets an empty label.
    return {};
  }
};

QWebEnginePage::WebAction Action(TCefMenuCommand command) {
  switch (command) {
    case TCefMenuCommand::Cut:
      return QWebEnginePage::Cut;
    case TCefMenuCommand::Copy:
      return QWebEnginePage::Copy;
    case TCefMenuCommand::Paste:
      return QWebEnginePage::Paste;
    case TCefMenuCommand::SelectAll:
      return QWebEnginePage::SelectAll;
    case TCefMenuCommand::CopyLinkAddress:
      return QWebEnginePage::CopyLinkToClipboard;
    case TCefMenuCommand::CopyImage:
      return QWebEnginePage::CopyImageToClipboard;
  }
  // A value outside the six enumerators maps to NoWebAction.
  return QWebEnginePage::NoWebAction;
}

TCefContextMenuParams Params(const QWebEngineContextMenuRequest& request) {
  using Flag = QWebEngineContextMenuRequest::EditFlag;
  const auto flags = request.editFlags();
  TCefContextMenuParams params;
  params.Editable = request.isContentEditable();
  // HasSelection looks only at the selected text; the Can flags below are what the engine says it
  // can do at that spot.
  params.HasSelection = !request.selectedText().isEmpty();
  params.OnLink = request.linkUrl().isValid();
  // An image counts only with a valid media URL, so a video, or an image without an address,
  // leaves OnImage false.
  params.OnImage = request.mediaType() == QWebEngineContextMenuRequest::MediaTypeImage &&
                   request.mediaUrl().isValid();
  params.CanCut = flags.testFlag(Flag::CanCut);
  params.CanCopy = flags.testFlag(Flag::CanCopy);
  params.CanPaste = flags.testFlag(Flag::CanPaste);
  params.CanSelectAll = flags.testFlag(Flag::CanSelectAll);
  return params;
}

// As text, as Chromium copies it: Qt 6.4's own action copies it as an address list, which a page
// then pastes as nothing (the engine offers the list alone, even beside the text).
void CopyLink(const QUrl& link) {
  QGuiApplication::clipboard()->setText(link.toString(QUrl::FullyEncoded));
}

// Splits the commands into the four edit commands and the two that act on a link or an image.
bool IsEditCommand(TCefMenuCommand command) {
  return command != TCefMenuCommand::CopyLinkAddress && command != TCefMenuCommand::CopyImage;
}

}  // namespace

void ConnectContextMenu(QWebEngineView* view, TCefDialogGuard* guard,
                        std::function<void(const TCefContextMenuParams&, TCefMenuModel&)> request) {
  // The engine hands a custom menu's request over without building its own menu.
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(
      view, &QWidget::customContextMenuRequested, view, [view, guard, request](const QPoint& at) {
        const QWebEngineContextMenuRequest* asked = view->lastContextMenuRequest();
        // With no recorded request or no handler, no menu is built.
        if (!asked || !request) return;
        TCefMenuModel model;
        request(Params(*asked), model);
        // An empty model means nothing is created or shown.
        if (model.isEmpty()) return;
        auto* menu = new QMenu(view);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // Held as a QPointer so that an action triggered after the page is gone does nothing,
        // while copying a link still works.
        QPointer<QWebEnginePage> page = view->page();
        // Captured by value when the menu is built, so the action uses this request's link even if
        // a later request replaces the view's last one.
        const QUrl link = asked->linkUrl();
        for (qsizetype i = 0; i < model.size(); ++i) {
          const TCefMenuItem item = model[i];
          // The edit actions apart from those on a link or an image.
          if (i > 0 && IsEditCommand(model[i - 1].Command) != IsEditCommand(item.Command))
            menu->addSeparator();
          QAction* action = menu->addAction(TCefContextMenu::Text(item.Command));
          // A disabled item is still listed, greyed out.
          action->setEnabled(item.Enabled);
          QObject::connect(action, &QAction::triggered, view, [page, item, link] {
            // CopyLinkAddress never reaches triggerAction.
            if (item.Command == TCefMenuCommand::CopyLinkAddress) return CopyLink(link);
            if (page) page->triggerAction(Action(item.Command));
          });
        }
        // The guard tracks the menu so that a close can end it, and WA_DeleteOnClose then frees
        // it.
        guard->Track(menu);
        // popup is not modal, so the slot returns at once; the position is mapped from view to
        // screen coordinates.
        menu->popup(view->mapToGlobal(at));
      });
}
