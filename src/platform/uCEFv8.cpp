/*
 * Records the bindings a context-created handler makes, and turns them into the two scripts that
 * carry them into page contexts. NewFunction pairs a name with a handler, and SetValueByKey keeps
 * each key with its function, in call order. RendererScripts fills placeholders in two bundled
 * script resources. It puts key and name pairs into the page world's script, and bind calls with
 * each handler's source into the bridge world's. It adds the tag, the link-click names and the
 * shared call and reply event types.
 */
#include "uCEFv8.h"

#include <QFile>

#include "uCEFJavaScript.h"
#include "uCEFLinkClicks.h"

std::shared_ptr<TCefv8ValueRef> TCefv8ValueRef::NewFunction(const QString& name,
                                                            ICefv8Handler handler) {
  auto value = std::make_shared<TCefv8ValueRef>();
  value->FName = name;
  value->FHandler = std::move(handler);
  return value;
}

bool TCefv8GlobalObject::SetValueByKey(const QString& key, const ICefv8Value& value,
                                       TCefV8PropertyAttribute attribute) {
  // Nothing is recorded for a null value, a value without a handler, or any attribute but none. A
  // repeated key is recorded again, so both bindings reach the scripts.
  if (!value || !value->Handler() || attribute != V8_PROPERTY_ATTRIBUTE_NONE) return false;
  FBindings.push_back({key, value});
  return true;
}

namespace {

// The DOM events on a frame's window by which a binding hands a call to the bridge's world, and
// gets its answer back. Not secret: all a page can do with them is what calling a binding does.
const QString CallEventType = QStringLiteral("lunvar-bridge-call");
const QString ReplyEventType = QStringLiteral("lunvar-bridge-reply");

// An unreadable resource yields an empty script, not an error.
QString LoadResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

TRendererScripts RendererScripts(const TCefv8ContextRef& context, const QString& tag) {
  QString pageBindings, bridgeBindings;
  for (const auto& binding : context.Global().Bindings()) {
    // Keys and names go in as string literals. Only the handler's source is pasted as code: in
    // parentheses and applied to cef, it yields its Execute function.
    pageBindings += QStringLiteral("[%1, %2], ")
                        .arg(JavaScriptStringLiteral(binding.Key),
                             JavaScriptStringLiteral(binding.Value->FunctionName()));
    bridgeBindings += QStringLiteral("  bind(%1, %2, (%3\n)(cef));\n")
                          .arg(JavaScriptStringLiteral(binding.Key),
                               JavaScriptStringLiteral(binding.Value->FunctionName()),
                               binding.Value->Handler()->ExecuteSource());
  }
  // pageBindings gets text for each binding, so it is empty just when nothing was bound.
  if (pageBindings.isEmpty()) return {};
  TRendererScripts scripts;
  scripts.PageWorld = LoadResource(QStringLiteral(":/platform/cefRendererPage.js"));
  scripts.PageWorld.replace(QStringLiteral("/* %BINDINGS% */"), pageBindings);
  scripts.PageWorld.replace(QStringLiteral("\"%CAPTURE%\""),
                            JavaScriptStringLiteral(TLinkClicks::CaptureName));
  scripts.PageWorld.replace(QStringLiteral("\"%SHARE%\""),
                            JavaScriptStringLiteral(TLinkClicks::ShareCallName));
  scripts.BridgeWorld = LoadResource(QStringLiteral(":/platform/cefRendererBridge.js"));
  scripts.BridgeWorld.replace(QStringLiteral("\"%TAG%\""), JavaScriptStringLiteral(tag));
  scripts.BridgeWorld.replace(QStringLiteral("/* %BINDINGS% */"), bridgeBindings);
  // Both scripts get the call and reply event names from the same constants, so the two worlds
  // agree on them.
  for (QString* script : {&scripts.PageWorld, &scripts.BridgeWorld}) {
    script->replace(QStringLiteral("\"%CALL%\""), JavaScriptStringLiteral(CallEventType));
    script->replace(QStringLiteral("\"%REPLY%\""), JavaScriptStringLiteral(ReplyEventType));
  }
  return scripts;
}
