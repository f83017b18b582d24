// The pointer mouse: its records, the user description from the machine's
// names, the throttle on a driven clock, and the request end to end against
// a test home.
#include "remote_control/PointerMouseClientProxy.h"
#include "remote_control/PointerMouseRMI.h"

#include "remote_control/support/InputHomes.h"
#include "support/LoopbackServers.h"
#include "support/RpcServerTesting.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/TypeRepository.h"
#include "time/LayerTimer.h"
#include "unix/SystemCalls.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using service::remote_control::MODIFIERS;
using service::remote_control::MouseAction;
using service::remote_control::PointerMouseClientProxy;
using service::remote_control::PointerMouseRMI;
using service::remote_control::testing::PointerMouseServer;
using sl::testing::eventually;
namespace rc = service::remote_control;

// The machine's login and host name as the test sets them.
class FakeNames : public hx::platform::SystemCalls {
public:
  FakeNames(const std::string& login, const std::string& host) : mLogin(login), mHost(host)
  {
    mPrevious = hx::platform::setSystemCalls(this);
  }
  ~FakeNames() override { hx::platform::setSystemCalls(mPrevious); }
  std::string hostName() override { return mHost; }
  std::string realUserName() override { return mLogin; }

private:
  std::string mLogin;
  std::string mHost;
  hx::platform::SystemCalls* mPrevious = nullptr;
};

TEST(PointerMouseRecords, NamesTraitsMethodAndFactory)
{
  struct Case {
    const sl::TypeInfo* record;
    const sl::TypeInfo* parent;
    long traits;
    const char* path;
    const char* line;
  };
  const Case cases[] = {
      {PointerMouseRMI::getStaticTypeInfo(), sl::IExternizable::getStaticTypeInfo(), 4,
       "libs/service_layer/src/remote_control/PointerMouseRMI", "56"},
      {PointerMouseClientProxy::getStaticTypeInfo(), PointerMouseRMI::getStaticTypeInfo(), 48,
       "libs/service_layer/src/remote_control/PointerMouseClientProxy", "32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record->mXmlName, "PointerMouse") << c.path;
    EXPECT_EQ(c.record->mBaseClass, c.parent) << c.path;
    EXPECT_EQ(c.record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), c.traits) << c.path;
    EXPECT_EQ(c.record->GetAnnotation(sl::TypeInfo::cDeclarationPath), c.path);
    EXPECT_EQ(c.record->GetAnnotation(sl::TypeInfo::cDeclarationLine), c.line) << c.path;
    ASSERT_NE(c.record->mClassVersion, nullptr);
    EXPECT_EQ(c.record->mClassVersion->GetVersion(), "1.29") << c.path;
    EXPECT_TRUE(c.record->mProperties.empty()) << c.path;
  }
  const std::vector<const sl::MethodInfo*>& methods = PointerMouseRMI::getStaticTypeInfo()->mMethods;
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(methods[0]->mName, "pointerMouseRequest");
  EXPECT_EQ(methods[0]->mAttributes, sl::METHOD_REQUEST);
  EXPECT_TRUE(PointerMouseClientProxy::getStaticTypeInfo()->mMethods.empty());
  EXPECT_EQ(PointerMouseRMI::getStaticTypeInfo()->mCreator("x", static_cast<sl::BehaviourTraitsConstants>(48), false,
                                                           0, 0),
            nullptr);

  // Made by type name without an object name, it takes its default one.
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
  types->SetType(PointerMouseClientProxy::getStaticTypeInfo());
  SmartPtr<PointerMouseClientProxy> made(dynamic_cast<PointerMouseClientProxy*>(
      types->Create("PointerMouse", static_cast<sl::BehaviourTraitsConstants>(48), "", false, sl::LifeCycleCfg())));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->getUrpPath(), "urpPointerMouse");
  EXPECT_EQ(static_cast<unsigned>(made->getWorkBehaviour()), 48u);
}

TEST(PointerMouse, TheUserDescriptionNamesLoginAndShortHost)
{
  const struct {
    const char* login;
    const char* host;
    const char* description;
  } cases[] = {{"anna", "desk.example.org", "anna (desk)"},
               {"", "box", " (box)"},
               {"b. smith", "plain", "b. smith (plain)"}};
  for (const auto& c : cases) {
    FakeNames names(c.login, c.host);
    PointerMouseClientProxy proxy;
    EXPECT_EQ(proxy.getUserDescr(), c.description);
  }
}

TEST(PointerMouse, TheThrottlePassesModifierChangesAndSpacedMotion)
{
  sl::testing::DrivenWallClock clock;
  const struct {
    std::int64_t afterMs;
    MODIFIERS modifiers;
    hx::Point pos;
    bool passes;
    const char* what;
  } steps[] = {
      {0, rc::rfbNone, {0, 0}, false, "a first motion to (0, 0) without modifiers"},
      {0, rc::rfbNone, {5, 5}, true, "a first motion elsewhere"},
      {10, rc::rfbNone, {6, 6}, false, "10 ms later"},
      {5, rc::rfbButton1MaskDown, {6, 6}, true, "a press within the window"},
      {29, rc::rfbButton1MaskDown, {7, 7}, false, "29 ms after the press"},
      {1, rc::rfbButton1MaskDown, {7, 7}, true, "30 ms after the press"},
      {500, rc::rfbButton1MaskDown, {7, 7}, false, "the same position after a pause"},
  };
  PointerMouseClientProxy proxy;
  for (const auto& s : steps) {
    clock.advanceMs(s.afterMs);
    EXPECT_EQ(proxy.setPointerRequest(s.modifiers, s.pos), s.passes) << s.what;
  }
}

TEST(PointerMouseEndToEnd, RequestsReachTheHomeWithTheFiveArguments)
{
  FakeNames names("anna", "desk.example.org");
  ASSERT_NE(hx::time::LayerTimer::GetDynamicSingletonPtr(16u), nullptr);
  service::testing::LoopbackServers servers(SmartPtr<sl::TypeRepository>(), "alpha", "beta");
  ASSERT_TRUE(servers.connect());
  SmartPtr<PointerMouseServer> home(new PointerMouseServer);
  home->setWorkBehaviour(sl::IS_SERVER);
  servers.home->assignObject(home.get());
  SmartPtr<PointerMouseClientProxy> proxy(new PointerMouseClientProxy);
  proxy->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
  servers.client->assignObject(proxy.get());
  ASSERT_EQ(proxy->subscribe(std::string("alpha/urpPointerMouse"), sl::LifeCycleCfg()), hx::NoError);
  ASSERT_TRUE(eventually([&] { return (proxy->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0; }));

  // The wheel, the shape and the synthetic flag do not travel.
  MouseAction wheeling(rc::rfbButton3MaskDown, hx::Point(3, 4), 120, rc::NR_HAND, true);
  wheeling.setComment("look here");
  proxy->pointerMouse(wheeling);
  MouseAction release(rc::rfbButton3MaskUp, hx::Point(3, 4), 0);
  proxy->pointerMouse(release);
  ASSERT_TRUE(eventually([&] { return home->log.size() == 2; }));
  const std::vector<std::string> lines = home->log.lines();
  EXPECT_EQ(lines[0], "pointerMouseRequest('anna (desk)', 64, (3,4), '" +
                          wheeling.getCreationTime().ToISO8601_w_MS(true) + "', 'look here')");
  EXPECT_EQ(lines[1], "pointerMouseRequest('anna (desk)', 4, (3,4), '" +
                          release.getCreationTime().ToISO8601_w_MS(true) + "', '')");

  servers.client->removeObject(proxy.get());
  servers.home->removeObject(home.get());
}

}  // namespace
