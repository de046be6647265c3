#include "uCEFv8.h"

#include <QFile>

#include "uCEFJavaScript.h"

std::shared_ptr<TCefv8ValueRef> TCefv8ValueRef::NewFunction(const QString& name,
                                                            ICefv8Handler handler) {
  auto value = std::make_shared<TCefv8ValueRef>();
  value->FName = name;
  value->FHandler = std::move(handler);
  return value;
}

bool TCefv8GlobalObject::SetValueByKey(const QString& key, const ICefv8Value& value,
                                       TCefV8PropertyAttribute attribute) {
  if (!value || !value->Handler() || attribute != V8_PROPERTY_ATTRIBUTE_NONE) return false;
  FBindings.push_back({key, value});
  return true;
}

namespace {

QString LoadResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString RendererScript(const TCefv8ContextRef& context, const QString& tag) {
  QString bindings;
  for (const auto& binding : context.Global().Bindings()) {
    bindings += QStringLiteral("  bind(%1, %2, (%3\n)(cef));\n")
                    .arg(JavaScriptStringLiteral(binding.Key),
                         JavaScriptStringLiteral(binding.Value->FunctionName()),
                         binding.Value->Handler()->ExecuteSource());
  }
  if (bindings.isEmpty()) return {};
  QString script = LoadResource(QStringLiteral(":/platform/cefRenderer.js"));
  script.replace(QStringLiteral("\"%TAG%\""), JavaScriptStringLiteral(tag));
  script.replace(QStringLiteral("/* %BINDINGS% */"), bindings);
  return script;
}
