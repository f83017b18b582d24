// The input control object: its records as a peer reads them, the roles and
// their channels, the release of a departed subscriber's input, the
// throttle and the events of the client proxy on a driven clock, the
// requests end to end against a test home, and the recordable stream.
#include "remote_control/InputControlClientProxy.h"
#include "remote_control/InputControlRMI.h"
#include "remote_control/LocalInputControlInterface.h"

#include "remote_control/support/InputHomes.h"
#include "support/LoopbackServers.h"
#include "support/RpcServerTesting.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/MethodInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "time/LayerTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using service::remote_control::InputControlClientProxy;
using service::remote_control::InputControlRMI;
using service::remote_control::KeyboardAction;
using service::remote_control::LocalInputControlInterface;
using service::remote_control::MODIFIERS;
using service::remote_control::MouseAction;
using service::remote_control::testing::InputControlServer;
using sl::testing::eventually;
namespace rc = service::remote_control;

// ---- records ---------------------------------------------------------------

TEST(InputControlRecords, NamesTraitsDeclarationsAndVersions)
{
  struct Case {
    const sl::TypeInfo* record;
    const sl::TypeInfo* parent;
    const char* wireName;
    long traits;
    const char* path;
    const char* line;
  };
  const Case cases[] = {
      {LocalInputControlInterface::getStaticTypeInfo(), sl::IExternizable::getStaticTypeInfo(),
       "LocalInputControlInterface", 2, "libs/service_layer/src/remote_control/LocalInputControlInterface", "96"},
      {InputControlRMI::getStaticTypeInfo(), LocalInputControlInterface::getStaticTypeInfo(), "InputControl", 4,
       "libs/service_layer/src/remote_control/InputControlRMI", "131"},
      {InputControlClientProxy::getStaticTypeInfo(), InputControlRMI::getStaticTypeInfo(), "InputControl", 48,
       "libs/service_layer/src/remote_control/InputControlClientProxy", "32"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.record->mXmlName, c.wireName);
    EXPECT_EQ(c.record->mBaseClass, c.parent) << c.wireName;
    EXPECT_EQ(c.record->mBaseOffset, 0u) << c.wireName;
    EXPECT_EQ(c.record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), c.traits) << c.path;
    EXPECT_EQ(c.record->GetAnnotation(sl::TypeInfo::cDeclarationPath), c.path);
    EXPECT_EQ(c.record->GetAnnotation(sl::TypeInfo::cDeclarationLine), c.line) << c.path;
    ASSERT_NE(c.record->mClassVersion, nullptr) << c.path;
    EXPECT_EQ(c.record->mClassVersion->GetVersion(), "1.29") << c.path;
    EXPECT_EQ(c.record->mClassVersion->GetCompatibleVersion(), "1.29") << c.path;
  }
}

TEST(InputControlRecords, MethodsInRegistrationOrderWithTheirKinds)
{
  const auto methods = [](const sl::TypeInfo* record) {
    std::vector<std::pair<std::string, int>> found;
    for (const sl::MethodInfo* m : record->mMethods) {
      found.emplace_back(m->mName, m->mAttributes);
      const int priority = m->mTransportProperties ? m->mTransportProperties->mPriority : 0;
      EXPECT_EQ(priority, 0) << m->mName;
    }
    return found;
  };
  EXPECT_EQ(methods(LocalInputControlInterface::getStaticTypeInfo()),
            (std::vector<std::pair<std::string, int>>{{"getLocalInputControlInterface", 16}}));
  EXPECT_EQ(methods(InputControlRMI::getStaticTypeInfo()),
            (std::vector<std::pair<std::string, int>>{{"controlKeyboardRequest", 2},
                                                      {"controlMouseRequest", 2},
                                                      {"flushStateRequest", 2},
                                                      {"onControlMouseEvent", 1},
                                                      {"onControlKeyboardEvent", 1},
                                                      {"getRecordingStreamSourceLCI", 16}}));
  EXPECT_TRUE(InputControlClientProxy::getStaticTypeInfo()->mMethods.empty());
  EXPECT_TRUE(InputControlClientProxy::getStaticTypeInfo()->mProperties.empty());
}

TEST(InputControlRecords, PropertiesThenEachNameTableWithItsConstantsInAscendingValue)
{
  struct Expected {
    std::string name;
    unsigned traits;
    long constant;  // the constant's value; ignored for the others
  };
  std::vector<Expected> expected = {
      {"mLastMouseAction_mPos", 0, 0},
      {"mLastMouseAction_mShape", 2049, 0},
      {"mLastMouseAction_mModifiers", 2049, 0}};
  const std::pair<const char*, const hx::EnumNameTable*> tables[] = {{"cMouseShapeNames", &rc::MOUSE_SHAPE_NAME2String},
                                                                     {"cModifiers", &rc::MODIFIERS2String},
                                                                     {"cX11ToSymbolName", &rc::X11ToString}};
  for (const auto& [name, table] : tables) {
    expected.push_back({name, 520, 0});
    for (const auto& [value, text] : *table) expected.push_back({text, 769, value});
  }

  const std::vector<const sl::PropertyInfo*>& properties = InputControlRMI::getStaticTypeInfo()->mProperties;
  ASSERT_EQ(properties.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const sl::PropertyInfo& p = *properties[i];
    ASSERT_EQ(p.mName, expected[i].name) << i;
    EXPECT_EQ(p.mType->mTypeTraits, expected[i].traits) << p.mName;
    if (expected[i].traits == 769) {
      EXPECT_EQ(*reinterpret_cast<const int*>(p.mOffset), expected[i].constant) << p.mName;
    }
  }
  EXPECT_EQ(properties[0]->mType->mXmlName, "sl:Point");
  EXPECT_EQ(properties[1]->mType->mXmlName, "xs:int");
  EXPECT_NE(properties[3]->mType->GetCppName().find('*'), std::string::npos) << properties[3]->mType->GetCppName();
  EXPECT_EQ(*reinterpret_cast<const hx::EnumNameTable* const*>(properties[3]->mOffset), &rc::MOUSE_SHAPE_NAME2String);
  // The constants sit after their table and in ascending value: the first
  // shape is NR_ARROW 0, the last NR_NONE 15.
  EXPECT_EQ(properties[4]->mName, "NR_ARROW");
  EXPECT_EQ(properties[4 + 15]->mName, "NR_NONE");

  // The mirrored properties show the last mouse action's fields.
  InputControlClientProxy object;
  object.onControlMouseEvent("u", rc::rfbButton2MaskDown, hx::Point(7, 9), 0, rc::NR_HAND);
  const char* base = reinterpret_cast<const char*>(static_cast<const InputControlRMI*>(&object));
  EXPECT_EQ(*reinterpret_cast<const hx::Point*>(base + properties[0]->mOffset), hx::Point(7, 9));
  EXPECT_EQ(*reinterpret_cast<const rc::MOUSE_SHAPE_NAME*>(base + properties[1]->mOffset), rc::NR_HAND);
  EXPECT_EQ(*reinterpret_cast<const MODIFIERS*>(base + properties[2]->mOffset), rc::rfbButton2MaskDown);
}

TEST(InputControlRecords, OnlyTheClientProxysFactoryMakesAnObject)
{
  SmartPtr<sl::TypeRepository> types(new sl::TypeRepository);
  types->SetType(InputControlClientProxy::getStaticTypeInfo());
  sl::ISerializable* made = types->Create("InputControl", static_cast<sl::BehaviourTraitsConstants>(48),
                                          "urpInputControl", false, sl::LifeCycleCfg());
  ASSERT_NE(made, nullptr);
  SmartPtr<InputControlClientProxy> proxy(dynamic_cast<InputControlClientProxy*>(made));
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->getUrpPath(), "urpInputControl");
  EXPECT_EQ(static_cast<unsigned>(proxy->getWorkBehaviour()), 48u);
  for (const sl::TypeInfo* record : {LocalInputControlInterface::getStaticTypeInfo(), InputControlRMI::getStaticTypeInfo()}) {
    ASSERT_NE(record->mCreator, nullptr);
    EXPECT_EQ(record->mCreator("x", static_cast<sl::BehaviourTraitsConstants>(48), false, 0, 0), nullptr);
  }
}

// ---- the object on its own ------------------------------------------------------

// Runs `call` as if dispatched from a peer's message on `channel`.
template <class F>
void overChannel(int channel, F call)
{
  sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
  context.PushChannel(channel);
  call();
  context.PopChannel();
}

TEST(InputControl, TheOwnUserIdIsTheServersAddressOnceAttached)
{
  sl::testing::ServerOnThread server("viewer");
  SmartPtr<InputControlClientProxy> proxy(new InputControlClientProxy(std::string("urpInputControl")));
  EXPECT_EQ(proxy->getOwnUserId(), "not_initalized");
  proxy->controlKeyboard(KeyboardAction(0x61, 0x61, true, false));
  EXPECT_EQ(proxy->getRequestingKeyboardUser(), "not_initalized");
  server->assignObject(proxy.get());
  EXPECT_FALSE(server->getNetworkAddress().empty());
  EXPECT_EQ(proxy->getOwnUserId(), server->getNetworkAddress());
  server->removeObject(proxy.get());
}

TEST(InputControl, RolesKeepTheChannelTheirRequestCameOver)
{
  InputControlClientProxy proxy;
  overChannel(7, [&] { proxy.controlMouseRequest("mouser", rc::rfbButton1MaskDown, hx::Point(1, 1), 0, "t", ""); });
  proxy.controlKeyboardRequest("typist", true, 0x41, 0x41);
  EXPECT_EQ(proxy.getRequestingMouseUser(), "mouser");
  EXPECT_EQ(proxy.getRequestingKeyboardUser(), "typist");
  using Channels = std::map<std::string, std::int32_t>;
  EXPECT_EQ(proxy.getRequestingUsersChannels(), (Channels{{"mouser", 7}, {"typist", -2}}));

  proxy.resetRequestingUser("nobody");
  EXPECT_EQ(proxy.getRequestingUsersChannels(), (Channels{{"mouser", 7}, {"typist", -2}}));
  proxy.resetRequestingMouseUser();
  EXPECT_EQ(proxy.getRequestingMouseUser(), "");
  EXPECT_EQ(proxy.getRequestingUsersChannels().size(), 2u);

  // A flush of a user who holds no role still takes its channel entry.
  proxy.flushStateRequest("mouser");
  EXPECT_EQ(proxy.getRequestingUsersChannels(), (Channels{{"typist", -2}}));
  EXPECT_EQ(proxy.getRequestingKeyboardUser(), "typist");
  proxy.resetRequestingUser("typist");
  EXPECT_EQ(proxy.getRequestingKeyboardUser(), "");
  EXPECT_TRUE(proxy.getRequestingUsersChannels().empty());
}

// A client proxy that notes every flush it is asked for.
class FlushProbe : public InputControlClientProxy {
public:
  void flushStateRequest(const std::string& userId) override
  {
    flushed.push_back(userId);
    InputControlClientProxy::flushStateRequest(userId);
  }
  std::vector<std::string> flushed;
};

TEST(InputControl, ALostChannelFlushesTheRolesThatCameOverIt)
{
  struct Step {
    int channel;  // -2: not over a channel
    bool mouse;
    const char* user;
  };
  struct Case {
    const char* what;
    std::vector<Step> requests;
    int lost;
    std::vector<std::string> flushed;
  };
  const Case cases[] = {
      {"both roles over it: mouse first", {{5, true, "u"}, {5, false, "u"}}, 5, {"u", "u"}},
      {"only the keyboard over it", {{5, true, "m"}, {6, false, "k"}}, 6, {"k"}},
      {"another channel", {{5, true, "m"}, {6, false, "k"}}, 9, {}},
      {"roles not from a channel", {{-2, true, "m"}, {-2, false, "k"}}, 5, {}},
      {"renewed over another channel, old one lost", {{5, true, "m"}, {8, true, "m"}}, 5, {}},
      {"renewed over another channel, new one lost", {{5, true, "m"}, {8, true, "m"}}, 8, {"m"}},
  };
  for (const Case& c : cases) {
    FlushProbe probe;
    for (const Step& s : c.requests) {
      overChannel(s.channel, [&] {
        if (s.mouse) {
          probe.controlMouseRequest(s.user, rc::rfbNone, hx::Point(s.channel, 1), 0, "t", "");
        } else {
          probe.controlKeyboardRequest(s.user, true, 0x61, 0x61);
        }
      });
    }
    probe.onSubscriberDisconnected(c.lost, hx::sl_ConnectionClosed);
    EXPECT_EQ(probe.flushed, c.flushed) << c.what;
  }
}

TEST(InputControl, TheThrottleThinsOutPlainMotionOnly)
{
  sl::testing::DrivenWallClock clock;
  struct Step {
    std::int64_t afterMs;
    MODIFIERS modifiers;
    hx::Point pos;
    int wheel;
    bool passes;
    const char* what;
  };
  const Step steps[] = {
      {0, rc::rfbNone, {0, 0}, 0, false, "the default action itself"},
      {0, rc::rfbNone, {10, 10}, 0, true, "a first motion"},
      {10, rc::rfbNone, {20, 20}, 0, false, "10 ms later"},
      {20, rc::rfbNone, {30, 30}, 0, true, "30 ms after the first"},
      {5, rc::rfbButton1MaskDown, {30, 30}, 0, true, "a press at the same place"},
      {10, rc::rfbButton1MaskDown, {40, 40}, 0, false, "the window restarted with the press"},
      {20, rc::rfbButton1MaskDown, {40, 40}, 120, true, "a wheel step inside the window"},
      {1, rc::rfbButton1MaskDown, {40, 40}, -120, true, "another wheel step"},
      {100, rc::rfbButton1MaskDown, {40, 40}, 0, false, "the same position after a pause"},
      {0, rc::rfbButton1MaskDown, {41, 40}, 0, true, "moved after the pause"},
  };
  InputControlClientProxy proxy;
  for (const Step& s : steps) {
    clock.advanceMs(s.afterMs);
    EXPECT_EQ(proxy.setMouseRequest(s.modifiers, s.pos, s.wheel), s.passes) << s.what;
  }

  // A dropped request still makes its user the mouse user.
  proxy.controlMouseRequest("first", rc::rfbNone, hx::Point(50, 50), 0, "t", "");
  proxy.controlMouseRequest("second", rc::rfbNone, hx::Point(60, 60), 0, "t", "");
  EXPECT_EQ(proxy.getRequestingMouseUser(), "second");
}

// A receiver of the proxy's action signals, on any thread.
struct ActionWatch : hx::delegate::CallBack {
  ~ActionWatch() override { disconnect_all(); }
  void onMouse(const MouseAction& action)
  {
    std::lock_guard<std::mutex> hold(lock);
    mouse.push_back(action);
  }
  void onKeyboard(const KeyboardAction& action)
  {
    std::lock_guard<std::mutex> hold(lock);
    keyboard.push_back(action);
  }
  std::vector<MouseAction> mice() const
  {
    std::lock_guard<std::mutex> hold(lock);
    return mouse;
  }
  std::vector<KeyboardAction> keys() const
  {
    std::lock_guard<std::mutex> hold(lock);
    return keyboard;
  }
  mutable std::mutex lock;
  std::vector<MouseAction> mouse;
  std::vector<KeyboardAction> keyboard;
};

// How often the peer received the event.
std::size_t eventsIn(const sl::testing::CapturePeer& peer, const std::string& method)
{
  return peer.with("foo=\"" + method + "\"").size();
}

// The home on one server, the viewer's proxy on the other, subscribed to it.
class InputControlPair {
public:
  // `prepare` runs on the proxy before it subscribes.
  explicit InputControlPair(const std::function<void(InputControlClientProxy&)>& prepare = {})
      : servers(SmartPtr<sl::TypeRepository>(), "alpha", "beta")
  {
    granted = servers.connect();
    if (!granted) return;
    home = new InputControlServer;
    home->setWorkBehaviour(sl::IS_SERVER);
    servers.home->assignObject(home.get());
    proxy = new InputControlClientProxy(std::string("urpInputControl"));
    proxy->setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT));
    servers.client->assignObject(proxy.get());
    if (prepare) prepare(*proxy);
    subscribed = proxy->subscribe(std::string("alpha/urpInputControl"), sl::LifeCycleCfg()) == hx::NoError &&
                 eventually([&] { return (proxy->getSubscribtionState() & sl::IExternizable::SUBSCRIBED) != 0; });
  }
  ~InputControlPair()
  {
    if (proxy) servers.client->removeObject(proxy.get());
    if (home) servers.home->removeObject(home.get());
  }
  service::testing::LoopbackServers servers;
  bool granted = false;
  SmartPtr<InputControlServer> home;
  SmartPtr<InputControlClientProxy> proxy;
  bool subscribed = false;
};

TEST(InputControl, HomeEventsAreRecordedSignalledAndRelayedUnlessARepeat)
{
  ASSERT_NE(hx::time::LayerTimer::GetDynamicSingletonPtr(16u), nullptr);
  InputControlPair pair;
  ASSERT_TRUE(pair.subscribed);
  InputControlClientProxy& proxy = *pair.proxy;
  ActionWatch watch;
  proxy.mMouseActionEvent.connect(&watch, &ActionWatch::onMouse);
  proxy.mKeyboardActionEvent.connect(&watch, &ActionWatch::onKeyboard);
  // A recording channel is one more subscriber of the events.
  sl::testing::CapturePeer recorder;
  ASSERT_TRUE(sl::testing::join(*pair.servers.client.get(), recorder));
  proxy.start(recorder.getId());
  ASSERT_TRUE(eventually([&] { return proxy.isRecording(recorder.getId()); }));
  const std::string own = proxy.getOwnUserId();

  struct Event {
    std::string user;
    MODIFIERS modifiers;
    hx::Point pos;
    int wheel;
    rc::MOUSE_SHAPE_NAME shape;
    bool kept;
    bool synthetic;
    const char* what;
  };
  const Event events[] = {
      {"peer", rc::rfbNone, {0, 0}, 0, rc::NR_NONE, false, false, "equal to the initial action"},
      {"peer", rc::rfbButton1MaskDown, {10, 20}, 0, rc::NR_ARROW, true, false, "a new position"},
      {"peer", rc::rfbButton1MaskDown, {10, 20}, 0, rc::NR_ARROW, false, false, "a repeat"},
      {"peer", rc::rfbButton1MaskDown, {10, 20}, 0, rc::NR_HAND, true, false, "another shape"},
      {own, rc::rfbButton1MaskUp, {10, 20}, 0, rc::NR_HAND, true, true, "this side's own control"},
      {own, rc::rfbButton1MaskUp, {10, 20}, 120, rc::NR_HAND, true, true, "a wheel step at the same place"},
  };
  std::size_t kept = 0;
  for (const Event& e : events) {
    // Counted before the marker is sent: it may arrive before the count.
    const std::size_t markers = watch.keys().size() + 1;
    pair.home->sendMouseEvent(e.user, e.modifiers, e.pos, e.wheel, e.shape);
    // A keyboard event behind it shows when the mouse event was handled.
    pair.home->sendKeyboardEvent("marker", false, 0, 0);
    ASSERT_TRUE(eventually([&] { return watch.keys().size() == markers; })) << e.what;
    if (e.kept) ++kept;
    const std::vector<MouseAction> seen = watch.mice();
    ASSERT_EQ(seen.size(), kept) << e.what;
    ASSERT_TRUE(eventually([&] { return eventsIn(recorder, "onControlKeyboardEvent") == markers; })) << e.what;
    EXPECT_EQ(eventsIn(recorder, "onControlMouseEvent"), kept) << e.what;
    if (!e.kept) continue;
    EXPECT_EQ(seen.back().mSynthetic, e.synthetic) << e.what;
    EXPECT_EQ(seen.back().mShape, e.shape) << e.what;
    EXPECT_EQ(seen.back().mWheel, e.wheel) << e.what;
    EXPECT_EQ(seen.back().mPos, e.pos) << e.what;
    EXPECT_EQ(proxy.getMouseUserEvent(), e.user) << e.what;
  }

  // Keyboard events are never dropped as repeats.
  const std::size_t before = watch.keys().size();
  for (int i = 0; i < 2; ++i) pair.home->sendKeyboardEvent("typist", true, 0x62, 0x62);
  ASSERT_TRUE(eventually([&] { return watch.keys().size() == before + 2; }));
  ASSERT_TRUE(eventually([&] { return eventsIn(recorder, "onControlKeyboardEvent") == before + 2; }));
  const KeyboardAction last = watch.keys().back();
  EXPECT_FALSE(last.mSynthetic);
  EXPECT_TRUE(last.mPressed);
  EXPECT_EQ(last.mX11, 0x62u);
  EXPECT_EQ(last.mUnicode, 0x62u);
  EXPECT_EQ(proxy.getKeyboardUserEvent(), "typist");

  // A pause ends the relay to that channel, a resume replays the state.
  proxy.pause(recorder.getId(), true);
  ASSERT_TRUE(eventually([&] { return !proxy.isRecording(recorder.getId()); }));
  pair.home->sendKeyboardEvent("typist", false, 0x62, 0x62);
  ASSERT_TRUE(eventually([&] { return watch.keys().size() == before + 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(eventsIn(recorder, "onControlKeyboardEvent"), before + 2);
  const std::size_t copies = eventsIn(recorder, "Copy");
  proxy.pause(recorder.getId(), false);
  ASSERT_TRUE(eventually([&] { return proxy.isRecording(recorder.getId()); }));
  EXPECT_TRUE(eventually([&] { return eventsIn(recorder, "Copy") == copies + 1; }));

  proxy.stop(recorder.getId());
  EXPECT_TRUE(eventually([&] { return !proxy.isRecording(recorder.getId()); }));
}

TEST(InputControl, TheStreamIsAvailableWhenServingOrWhileSubscribed)
{
  using S = sl::IExternizable::SubscribtionState;
  struct Case {
    unsigned behaviour;
    std::uint32_t state;
    bool available;
  };
  const Case cases[] = {{sl::IS_SERVER, S::UNSUBSCRIBED, true},
                        {sl::IS_PROXY | sl::IS_CLIENT, S::UNSUBSCRIBED, false},
                        {sl::IS_PROXY | sl::IS_CLIENT, S::ROOT | S::SUBSCRIBING, true},
                        {sl::IS_PROXY | sl::IS_CLIENT, S::ROOT | S::SUBSCRIBED, true}};
  for (const Case& c : cases) {
    InputControlClientProxy proxy;
    proxy.setWorkBehaviour(static_cast<sl::BehaviourTraitsConstants>(c.behaviour));
    if (c.state != S::UNSUBSCRIBED) proxy.setSubscribtionState(c.state, -2, false, hx::NoError);
    EXPECT_EQ(proxy.isStreamAvailable(), c.available) << c.behaviour << "/" << c.state;
  }
}

TEST(InputControl, TheLocalInterfaceIsGivenInProcessAndRefusedToAPeer)
{
  SmartPtr<InputControlClientProxy> proxy(new InputControlClientProxy(std::string("urpInputControl")));
  LocalInputControlInterface* found = nullptr;
  LocalInputControlInterface** where = &found;
  sl::ArgContainer args;
  args.mArgs[0] = static_cast<void*>(&where);
  args.mCount = 1;
  EXPECT_EQ(proxy->rawInvoke("getLocalInputControlInterface", args), hx::NoError);
  EXPECT_EQ(found, static_cast<LocalInputControlInterface*>(proxy.get()));

  // The same name in a message, as a peer would send it.
  sl::XmlMessage writer;
  sl::AddressLabel label("urpInputControl", "getLocalInputControlInterface");
  sl::Message::WriteCommand command{&writer};
  writer.StartWriteCommand(&command, label);
  writer.StopWriteCommand(&command);
  SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
  SmartPtr<sl::XmlMessage> reader(new sl::XmlMessage());
  reader->Initialize(*package, SmartPtr<sl::TypeRepository>());
  sl::Message::ReadCommand read(reader.get());
  reader->StartReadCommand(&read);
  EXPECT_EQ(proxy->localInvoke("getLocalInputControlInterface", *reader).first, hx::sl_UnknownMethod);
}

// ---- end to end ----------------------------------------------------------------

TEST(InputControlEndToEnd, RequestsReachTheHomeWithExactlyTheWireArguments)
{
  ASSERT_NE(hx::time::LayerTimer::GetDynamicSingletonPtr(16u), nullptr);
  struct StateWatch : hx::delegate::CallBack {
    ~StateWatch() override { disconnect_all(); }
    void changed() { ++changes; }
    std::atomic<int> changes{0};
  } watch;
  InputControlPair pair([&](InputControlClientProxy& proxy) {
    proxy.getSubscribtionStateChangeEvent().connect(&watch, &StateWatch::changed);
  });
  ASSERT_TRUE(pair.subscribed);
  // The link to the home is announced.
  EXPECT_TRUE(eventually([&] { return watch.changes.load() >= 1; }));
  const SmartPtr<InputControlClientProxy>& proxy = pair.proxy;
  const SmartPtr<InputControlServer>& home = pair.home;
  const std::string own = pair.servers.client->getNetworkAddress();
  ASSERT_EQ(proxy->getOwnUserId(), own);

  LocalInputControlInterface& local = *proxy;
  local.controlKeyboard(KeyboardAction(0x61, 0x61, true, false));
  MouseAction press(rc::rfbButton1MaskDown, hx::Point(3, 4), 0, rc::NR_HAND, false);
  press.setComment("press");
  local.controlMouse(press);
  local.controlMouse(MouseAction(rc::rfbButton1MaskDown, hx::Point(5, 6), 0));  // within 30 ms: dropped
  local.controlMouse(MouseAction(rc::rfbButton1MaskUp, hx::Point(5, 6), 0));
  local.flushState();
  ASSERT_TRUE(eventually([&] { return home->log.size() == 4; }));
  const std::string time = press.getCreationTime().ToISO8601_w_MS(true);
  ASSERT_EQ(time.size(), 24u) << time;
  ASSERT_EQ(time.back(), 'Z') << time;
  const std::vector<std::string> lines = home->log.lines();
  EXPECT_EQ(lines[0], "controlKeyboardRequest('" + own + "', true, 97, 97)");
  EXPECT_EQ(lines[1], "controlMouseRequest('" + own + "', 16, (3,4), 0, '" + time + "', 'press')");
  EXPECT_EQ(lines[2].rfind("controlMouseRequest('" + own + "', 1, (5,6), 0, '", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "flushStateRequest('" + own + "')");
}

}  // namespace
