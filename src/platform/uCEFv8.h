#pragma once
// Script bindings for the pages' script contexts. No code of ours runs in the engine's renderer,
// so the context-created handler runs once in the browser process against a recording context;
// what it binds is compiled into a script that the engine runs at the creation of every context.

#include <QString>
#include <memory>
#include <vector>

// A function handler; its Execute runs in the page, so it is given as script source: an expression
// that takes the layer's renderer API and yields `function Execute(name, object, args)`, which
// returns {handled, retval}.
class TCefv8HandlerOwn {
 public:
  explicit TCefv8HandlerOwn(QString executeSource) : FExecuteSource(std::move(executeSource)) {}
  virtual ~TCefv8HandlerOwn() = default;
  const QString& ExecuteSource() const { return FExecuteSource; }

 private:
  QString FExecuteSource;
};
using ICefv8Handler = std::shared_ptr<TCefv8HandlerOwn>;

class TCefv8ValueRef {
 public:
  static std::shared_ptr<TCefv8ValueRef> NewFunction(const QString& name, ICefv8Handler handler);
  const QString& FunctionName() const { return FName; }
  const ICefv8Handler& Handler() const { return FHandler; }

 private:
  QString FName;
  ICefv8Handler FHandler;
};
using ICefv8Value = std::shared_ptr<TCefv8ValueRef>;

enum TCefV8PropertyAttribute { V8_PROPERTY_ATTRIBUTE_NONE = 0 };

class TCefv8GlobalObject {
 public:
  struct TBinding {
    QString Key;
    ICefv8Value Value;
  };
  // Attributes other than none are not offered: the page-side binding is a plain assignment.
  bool SetValueByKey(const QString& key, const ICefv8Value& value,
                     TCefV8PropertyAttribute attribute);
  const std::vector<TBinding>& Bindings() const { return FBindings; }

 private:
  std::vector<TBinding> FBindings;
};

class TCefv8ContextRef {
 public:
  TCefv8GlobalObject& Global() { return FGlobal; }
  const TCefv8GlobalObject& Global() const { return FGlobal; }

 private:
  TCefv8GlobalObject FGlobal;
};
using ICefv8Context = TCefv8ContextRef;

using TOnContextCreatedEvent = void (*)(ICefv8Context& context);

// The two scripts that make the bindings in one page context. The page's world gets the bound
// functions, which only hand their calls over; the bridge's world, apart from the page's, runs
// the handlers and sends their process messages, marked with `tag`. Both empty when nothing is
// bound.
struct TRendererScripts {
  QString PageWorld;
  QString BridgeWorld;
};
TRendererScripts RendererScripts(const TCefv8ContextRef& context, const QString& tag);
