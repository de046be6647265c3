// What the form binds into page contexts, and the script that makes those bindings. No script
// engine runs here: the script is checked as text.

#include "uCEFv8.h"
#include "uMyV8Handler.h"
#include "uSimpleBrowser.h"
#include "uTestSupport.h"

namespace {

const QString Tag = QStringLiteral("lv00112233445566778899aabbccddeeff:");

TEST(RendererScript, ContextCreatedBindsExactlyCloseSelf) {
  TCefv8ContextRef context;
  GlobalCEFApp_OnContextCreated(context);
  const auto& bindings = context.Global().Bindings();
  ASSERT_EQ(bindings.size(), 1u);
  EXPECT_EQ(bindings[0].Key, "closeSelf");
  ASSERT_TRUE(bindings[0].Value);
  EXPECT_EQ(bindings[0].Value->FunctionName(), "closeSelf");
  ASSERT_TRUE(bindings[0].Value->Handler());
  // The handler's page script is the bridge's, and sends the message the form listens for.
  EXPECT_EQ(bindings[0].Value->Handler()->ExecuteSource(), TMyV8Handler().ExecuteSource());
  EXPECT_TRUE(bindings[0].Value->Handler()->ExecuteSource().contains("'lv_vido_close_message'"));
}

TEST(RendererScript, NamesTheTagOnceAndOnlyAsAStringLiteralInTheBridgesWorldAlone) {
  TCefv8ContextRef context;
  GlobalCEFApp_OnContextCreated(context);
  const TRendererScripts scripts = RendererScripts(context, Tag);
  EXPECT_EQ(scripts.BridgeWorld.count(Tag), 1);
  EXPECT_EQ(scripts.BridgeWorld.count(u'"' + Tag + u'"'), 1);
  EXPECT_FALSE(scripts.PageWorld.contains(Tag));
  for (const QString& script : {scripts.PageWorld, scripts.BridgeWorld})
    EXPECT_FALSE(script.contains(u'%')) << script.toStdString();
}

TEST(RendererScript, RunsTheHandlersInTheBridgesWorldAndOnlyNamesThemInThePages) {
  TCefv8ContextRef context;
  GlobalCEFApp_OnContextCreated(context);
  const TRendererScripts scripts = RendererScripts(context, Tag);
  EXPECT_TRUE(scripts.BridgeWorld.contains(R"(bind("closeSelf", "closeSelf", ()"));
  EXPECT_TRUE(scripts.BridgeWorld.contains(TMyV8Handler().ExecuteSource()));
  EXPECT_TRUE(scripts.PageWorld.contains(R"(["closeSelf", "closeSelf"], )"));
  EXPECT_FALSE(scripts.PageWorld.contains(TMyV8Handler().ExecuteSource()));
  // The page's half only quiets what the page logs; it logs nothing itself.
  EXPECT_FALSE(scripts.PageWorld.contains("console."));
  EXPECT_FALSE(scripts.PageWorld.contains("console["));
}

TEST(RendererScript, IsEmptyWhenNothingWasBound) {
  const TRendererScripts scripts = RendererScripts(TCefv8ContextRef(), Tag);
  EXPECT_EQ(scripts.PageWorld, QString());
  EXPECT_EQ(scripts.BridgeWorld, QString());
}

}  // namespace
