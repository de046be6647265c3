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

TEST(RendererScript, NamesTheTagOnceAndOnlyAsAStringLiteral) {
  TCefv8ContextRef context;
  GlobalCEFApp_OnContextCreated(context);
  const QString script = RendererScript(context, Tag);
  EXPECT_EQ(script.count(Tag), 1);
  EXPECT_EQ(script.count(u'"' + Tag + u'"'), 1);
  EXPECT_FALSE(script.contains("%TAG%"));
}

TEST(RendererScript, BindsCloseSelfWithTheHandlersPageScript) {
  TCefv8ContextRef context;
  GlobalCEFApp_OnContextCreated(context);
  const QString script = RendererScript(context, Tag);
  EXPECT_TRUE(script.contains(R"(bind("closeSelf", "closeSelf", ()"));
  EXPECT_TRUE(script.contains(TMyV8Handler().ExecuteSource()));
  EXPECT_FALSE(script.contains("%BINDINGS%"));
}

TEST(RendererScript, IsEmptyWhenNothingWasBound) {
  EXPECT_EQ(RendererScript(TCefv8ContextRef(), Tag), QString());
}

}  // namespace
