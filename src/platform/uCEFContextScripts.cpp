#include "uCEFContextScripts.h"

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "uCEFApplication.h"
#include "uCEFLinkClicks.h"

namespace {

// The bridge's own script world, apart from the page's (the main world) and the one Qt offers
// applications.
constexpr quint32 BridgeWorld = QWebEngineScript::UserWorld + 1;
// The link script's world, of its own too.
constexpr quint32 LinkWorld = QWebEngineScript::UserWorld + 2;

// Runs at the creation of every script context of the page, in every frame.
void InsertContextScript(QWebEngineScriptCollection& scripts, const QString& source,
                         quint32 world) {
  const QString name = QStringLiteral("lunvar-context-created-%1").arg(world);
  if (source.isEmpty() || !scripts.find(name).isEmpty()) return;
  QWebEngineScript script;
  script.setName(name);
  script.setSourceCode(source);
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(world);
  script.setRunsOnSubFrames(true);
  scripts.insert(script);
}

}  // namespace

void InsertContextScripts(QWebEnginePage* page) {
  // The page's own scripts, not the profile's: the engine gives a profile's scripts to a
  // renderer only once, so a page reloaded after its renderer died would run without them.
  const TRendererScripts& scripts = GlobalCEFApp->ContextScripts();
  InsertContextScript(page->scripts(), scripts.PageWorld, QWebEngineScript::MainWorld);
  InsertContextScript(page->scripts(), scripts.BridgeWorld, BridgeWorld);
  const QString links = TLinkClicks::Script(GlobalCEFApp->MessageTag());
  InsertContextScript(page->scripts(), links, LinkWorld);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
  // Qt 6.8 gives a page's scripts only to the renderer of its main frame; a frame of another
  // site, in a renderer of its own, gets the profile's. Where both run, they bind once.
  InsertContextScript(*GlobalCEFApp->Profile()->scripts(), scripts.PageWorld,
                      QWebEngineScript::MainWorld);
  InsertContextScript(*GlobalCEFApp->Profile()->scripts(), scripts.BridgeWorld, BridgeWorld);
  InsertContextScript(*GlobalCEFApp->Profile()->scripts(), links, LinkWorld);
#endif
}
