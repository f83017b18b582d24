#include "presentation/IExternizable.h"

#include "log/FullLog.h"
#include "presentation/NameResolution.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/TypeRepository.h"
#include "presentation/XmlMessage.h"
#include "support/Bytes.h"
#include "support/LogCapture.h"
#include "support/RemoteObjects.h"
#include "support/ThreadSupport.h"
#include "time/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

using hx::testsupport::RunningThread;
using hx::testsupport::runOn;
using norvale::testing::LogCapture;
using sl::AddressLabel;
using sl::IExternizable;
using sl::XmlMessage;
using sl::testing::FooProxy;
using sl::testing::FooProxyServer;
using sl::testing::FooServer;
using sl::testing::Holder;
using sl::testing::Unrelated;
using sl::testing::Widget;

std::string xmlOf(const SmartPtr<sl::SerialScatterGather>& package) { return sl::testing::bytesOf(package->mXml); }

// One call written into a message, then a reader positioned at its
// arguments.
class CallReader {
public:
  template <class Body>
  CallReader(const std::string& method, Body body, const SmartPtr<sl::TypeRepository>& repository = {})
  {
    XmlMessage writer;
    AddressLabel label("obj", method);
    sl::Message::WriteCommand cmd{&writer};
    writer.StartWriteCommand(&cmd, label);
    body(writer);
    writer.StopWriteCommand(&cmd);
    SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
    mReader = new XmlMessage();
    mReader->Initialize(*package, repository);
    mCommand = std::make_unique<sl::Message::ReadCommand>(mReader.get());
    mReader->StartReadCommand(mCommand.get());
  }
  XmlMessage& message() { return *mReader; }

private:
  SmartPtr<XmlMessage> mReader;
  std::unique_ptr<sl::Message::ReadCommand> mCommand;
};

CallReader intCall(const std::string& method, int value)
{
  return CallReader(method, [value](XmlMessage& m) { m.WriteSignedInt(value); });
}

// ---- naming and placement -----------------------------------------------------

TEST(IExternizablePaths, RegisteringSplitsAtTheLastSlash)
{
  struct Case {
    const char* path;
    const char* location;
    const char* name;
  };
  for (const Case& c : {Case{"a/b/c", "a/b/", "c"}, Case{"c", "", "c"}}) {
    SmartPtr<Widget> object(new Widget(std::string(c.path)));
    EXPECT_EQ(object->getUrpLocation(), c.location);
    EXPECT_EQ(object->getInstanceName(), c.name);
    EXPECT_EQ(object->getUrpPath(), c.path);
    EXPECT_EQ(object->getRessourcePath(), c.path);
    // On no server a registration places the object but reports false.
    EXPECT_FALSE(object->registerAs(c.path));
    EXPECT_EQ(object->getUrpPath(), c.path);
  }
}

TEST(IExternizablePaths, ChildTakesItsRootsLocationAndUnlinksAtItsEnd)
{
  SmartPtr<Widget> root(new Widget(std::string("x/y/root")));
  SmartPtr<Widget> child(new Widget(hx::Empty()));
  {
    sl::CurrentObjectScope current(root.get());
    child->registerAs("", "c");
  }
  EXPECT_EQ(child->getUrpPath(), "x/y/c");
  EXPECT_EQ(child->getRootObj(), root.get());
  EXPECT_EQ(root->getChildren().count(child.get()), 1u);
  EXPECT_TRUE(child->isOwnedByObject("root"));
  EXPECT_TRUE(child->isOwnedByType(Widget::getStaticTypeInfo()->GetCppName()));
  EXPECT_FALSE(child->isOwnedByObject("other"));
  child.reset();
  EXPECT_TRUE(root->getChildren().empty());
}

// A peer's states may read an object inside one of its own descendants
// (a "Copy" of the root within its child's state): linking it there would
// close a circle that every walk over the children follows for ever.
TEST(IExternizablePaths, AnObjectIsNeverLinkedUnderItselfOrItsDescendants)
{
  const std::pair<const char*, void (*)(IExternizable&)> links[] = {
      {"registerAs", [](IExternizable& object) { object.registerAs("", "again"); }},
      {"setAsSynchronized",
       [](IExternizable& object) {
         const AddressLabel label("obj", "Copy");
         object.setAsSynchronized(&label, true);
       }},
  };
  for (const auto& [how, link] : links) {
    SCOPED_TRACE(how);
    SmartPtr<Widget> root(new Widget(std::string("x/root")));
    SmartPtr<Widget> child(new Widget(hx::Empty()));
    SmartPtr<Widget> grandchild(new Widget(hx::Empty()));
    {
      sl::CurrentObjectScope current(root.get());
      child->registerAs("", "c");
    }
    {
      sl::CurrentObjectScope current(child.get());
      grandchild->registerAs("", "g");
    }
    ASSERT_EQ(grandchild->getRootObj(), child.get());
    {
      sl::CurrentObjectScope current(grandchild.get());
      link(*root);
    }
    {
      sl::CurrentObjectScope current(root.get());
      link(*root);
    }
    EXPECT_EQ(root->getRootObj(), nullptr);
    EXPECT_TRUE(grandchild->getChildren().empty());
    // The walks end: the dump lists each object once, and the disconnect
    // returns.
    std::ostringstream os;
    os << *root;
    const std::string dump = os.str();
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 3) << dump;
    root->disconnectSubscribers();
    root->OnUnsubscribeEvent(hx::sl_ConnectionClosed);
    EXPECT_NE(root->getSubscribtionState() & IExternizable::UNSUBSCRIBED, 0u);
  }
}

// A child whose destructor, once begun, waits until the test has ended its
// root. The wait reads a relaxed flag, which orders nothing between the two
// threads: a root that reached into the dying child would race its
// destructors.
class SlowEndingWidget : public Widget {
public:
  SlowEndingWidget(std::atomic<bool>& ending, std::atomic<bool>& rootGone, const IExternizable*& rootSeen)
      : Widget(hx::Empty()), mEnding(ending), mRootGone(rootGone), mRootSeen(rootSeen)
  {
  }
  ~SlowEndingWidget() override
  {
    mEnding.store(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mRootGone.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Relaxed, as the wait: the check must not order the threads either.
    mRootSeen = mRootObj.load(std::memory_order_relaxed);
  }

private:
  std::atomic<bool>& mEnding;
  std::atomic<bool>& mRootGone;
  const IExternizable*& mRootSeen;
};

TEST(IExternizablePaths, ARootEndingWhileItsChildEndsOnAnotherThreadLetsGoOfIt)
{
  std::atomic<bool> ending{false};
  std::atomic<bool> rootGone{false};
  const IExternizable* rootSeen = nullptr;
  SmartPtr<Widget> root(new Widget(std::string("x/y/root")));
  SmartPtr<Widget> child(new SlowEndingWidget(ending, rootGone, rootSeen));
  {
    sl::CurrentObjectScope current(root.get());
    child->registerAs("", "c");
  }
  ASSERT_EQ(child->getRootObj(), root.get());
  rootSeen = root.get();
  std::thread other([&child] { child.reset(); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ending.load() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(ending.load());
  // The child cannot be held any more; the root ends without waiting for it.
  root.reset();
  rootGone.store(true, std::memory_order_relaxed);
  other.join();
  // The rest of the child's end saw no root, and its own unlink (ASan)
  // touched nothing of the freed one.
  EXPECT_EQ(rootSeen, nullptr);
}

TEST(IExternizablePaths, NewNamesCarryTheProcessIdAndCount)
{
  std::ostringstream pid;
  pid << std::hex << ::getpid();
  const std::regex pattern("s" + pid.str() + "_([0-9a-f]+)");
  SmartPtr<Widget> first(new Widget());
  SmartPtr<Widget> second(new Widget());
  std::smatch a;
  std::smatch b;
  const std::string nameA = first->getInstanceName();
  const std::string nameB = second->getInstanceName();
  ASSERT_TRUE(std::regex_match(nameA, a, pattern)) << nameA;
  ASSERT_TRUE(std::regex_match(nameB, b, pattern)) << nameB;
  EXPECT_EQ(std::stoul(b[1], nullptr, 16), std::stoul(a[1], nullptr, 16) + 1);
  EXPECT_EQ(sl::NameResolution::getNewObjName("other" + pid.str()).substr(0, 5), "other");
}

// ---- types and behaviour ---------------------------------------------------------

TEST(IExternizableTypes, ClassNameEndings)
{
  struct Case {
    const char* name;
    unsigned int result;
    const char* type;
    const char* appendix;
  };
  for (const Case& c : {Case{"ClipboardServer", 8, "Clipboard", "Server"}, Case{"Clipboard", 1, "Clipboard", ""},
                        Case{"WindowRMI", 4, "Window", "RMI"}, Case{"FooProxy", 16, "Foo", "Proxy"},
                        Case{"FooClient", 32, "Foo", "Client"}, Case{"FooData", 64, "Foo", "Data"},
                        Case{"MI", 1, "MI", ""}}) {
    std::string type = "stale";
    std::string appendix = "stale";
    EXPECT_EQ(IExternizable::splitObjectType(type, appendix, c.name), c.result) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(appendix, c.appendix) << c.name;
  }
}

TEST(IExternizableTypes, MethodNameKinds)
{
  struct Case {
    const char* name;
    unsigned int kind;
    const char* prefix;
    const char* base;
    const char* appendix;
  };
  for (const Case& c : {Case{"OnSubscribeResponse", 4, "On", "Subscribe", "Response"},
                        Case{"SubscribeRequest", 2, "", "Subscribe", "Request"},
                        Case{"OnUnsubscribeEvent", 1, "On", "Unsubscribe", "Event"},
                        Case{"onValueEvent", 1, "on", "Value", "Event"}, Case{"Copy", 8, "", "", ""},
                        Case{"ValueEvent", 8, "", "", ""}, Case{"OnRequest", 2, "On", "", "Request"}}) {
    std::string prefix;
    std::string base = "stale";
    std::string appendix = "stale";
    EXPECT_EQ(IExternizable::splitFooType(prefix, base, appendix, c.name), c.kind) << c.name;
    EXPECT_EQ(prefix, c.prefix) << c.name;
    EXPECT_EQ(base, c.base) << c.name;
    EXPECT_EQ(appendix, c.appendix) << c.name;
  }
}

TEST(IExternizableTypes, RolesShareOneXmlNameAndTheBaseRecordIsComplete)
{
  EXPECT_STREQ(FooProxyServer::getStaticTypeInfo()->GetXmlName_c_str(), "Foo");
  EXPECT_STREQ(FooServer::getStaticTypeInfo()->GetXmlName_c_str(), "Foo");
  EXPECT_STREQ(FooProxy::getStaticTypeInfo()->GetXmlName_c_str(), "Foo");
  const sl::TypeInfo* base = IExternizable::getStaticTypeInfo();
  EXPECT_EQ(base->mBaseClass, nullptr);
  EXPECT_EQ(base->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT), sl::IS_SYSTEM);
  // The whole subscription protocol, in the order of the record.
  struct Entry {
    const char* name;
    int kind;
    std::string argument;
  };
  const std::vector<Entry> expected{{"Copy", sl::METHOD_RESPONSE, base->GetXmlName_c_str()},
                                    {"SubscribeRequest", sl::METHOD_REQUEST, "xs:boolean"},
                                    {"UpdateSubscribeStateRequest", sl::METHOD_REQUEST, "xs:boolean"},
                                    {"OnSubscribeResponse", sl::METHOD_RESPONSE, "xs:int"},
                                    {"UnsubscribeRequest", sl::METHOD_REQUEST, "xs:int"},
                                    {"OnUnsubscribeEvent", sl::METHOD_EVENT, "xs:int"}};
  ASSERT_EQ(base->mMethods.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const sl::MethodInfo* method = base->mMethods[i];
    EXPECT_EQ(method->mName, expected[i].name) << i;
    EXPECT_EQ(method->mAttributes, expected[i].kind) << expected[i].name;
    ASSERT_EQ(method->mSignature->mArguments.size(), 1u) << expected[i].name;
    EXPECT_EQ(method->mSignature->mArguments[0]->GetXmlName_c_str(), expected[i].argument) << expected[i].name;
    EXPECT_STREQ(method->mSignature->mResult->GetXmlName_c_str(), "xs:void") << expected[i].name;
  }
  ASSERT_EQ(base->mProperties.size(), 1u);
  EXPECT_EQ(base->mProperties[0]->mName, "mInstanceName");
  EXPECT_EQ(Widget::getStaticTypeInfo()->mBaseClass, base);
}

TEST(IExternizableTypes, InheritedTraitIsReadOnceAndKept)
{
  SmartPtr<Widget> widget(new Widget());
  EXPECT_EQ(widget->getBehaviourTraits(), sl::IS_SYSTEM);
  SmartPtr<FooServer> server(new FooServer());
  EXPECT_EQ(server->getWorkBehaviour(), sl::IS_SERVER);
  // A later change of the record does not reach an object that read it.
  sl::TypeInfo* record = Widget::getStaticTypeInfo();
  record->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
  EXPECT_EQ(widget->getBehaviourTraits(), sl::IS_SYSTEM);
  EXPECT_EQ(SmartPtr<Widget>(new Widget())->getBehaviourTraits(), sl::IS_CLIENT);
  record->mCustomTraits.erase(sl::ISerializable::C_BEHAVIOUR_TRAIT);
  widget->setWorkBehaviour(sl::IS_PROXY);
  EXPECT_EQ(widget->getWorkBehaviour(), sl::IS_PROXY);
}

TEST(IExternizableDump, PrintsHomeChannelUnsignedAndIndentsChildren)
{
  SmartPtr<Widget> root(new Widget(std::string("top/root")));
  root->mSubscribers.Set(0, sl::SUBSCRIBERS);
  root->mSubscribers.Set(4, sl::SUBSCRIBERS);
  SmartPtr<Widget> child(new Widget(hx::Empty()));
  {
    sl::CurrentObjectScope current(root.get());
    child->registerAs("", "kid");
  }
  std::ostringstream os;
  os << *root;
  const std::string cpp = Widget::getStaticTypeInfo()->GetCppName();
  EXPECT_EQ(os.str(), "top/root <--> " + cpp + "   ( 2(0x2), 0(channel: 4294967294), 2(0x11))\n" +
                          "    top/kid <--> " + cpp + "   ( 0(0x0), 0(channel: 4294967294), 0(0x0))\n");
}

TEST(IExternizableCopy, BesideTheOriginalUnsubscribedWithoutSubscribers)
{
  SmartPtr<Widget> original(new Widget(std::string("dir/orig")));
  original->mSubscribers.Set(3, sl::SUBSCRIBERS);
  original->setSubscribtionState(IExternizable::ROOT | IExternizable::SUBSCRIBED, 1, false, hx::NoError);
  original->mRequestChannel = 3;
  SmartPtr<IExternizable> copy(new IExternizable(*original, "twin", false, false));
  EXPECT_EQ(copy->getUrpPath(), "dir/twin");
  EXPECT_EQ(copy->getSubscribtionState(), IExternizable::UNSUBSCRIBED);
  EXPECT_EQ(copy->getHomeChannel(), -2);
  EXPECT_EQ(copy->getNumberSubscribers(), 0);
  EXPECT_EQ(copy->getRequestChannel(), -2);
  SmartPtr<IExternizable> full(new IExternizable(*original, "full", true, true));
  EXPECT_EQ(full->getSubscribtionState(), IExternizable::ROOT | IExternizable::SUBSCRIBED);
  EXPECT_EQ(full->getNumberSubscribers(), 1);
  EXPECT_EQ(full->getRequestChannel(), 3);
}

// ---- invocation ---------------------------------------------------------------------

TEST(IExternizableInvoke, OwnerThreadGetsTheCallWithTheMessageUnread)
{
  RunningThread owner("owner");
  SmartPtr<Widget> object(new Widget(std::string("w"), &owner.thread));
  CallReader call = intCall("SetValueRequest", 41);
  const IExternizable::InvokeResult refused = object->localInvoke("SetValueRequest", call.message());
  EXPECT_EQ(refused.first, hx::hx_AsyncExec);
  EXPECT_EQ(refused.second, &owner.thread);
  EXPECT_EQ(object->mCalls.load(), 0);
  IExternizable::InvokeResult there{hx::sl_GeneralException, nullptr};
  ASSERT_TRUE(runOn(owner.thread, [&] { there = object->localInvoke("SetValueRequest", call.message()); }));
  EXPECT_EQ(there.first, hx::NoError);
  EXPECT_EQ(object->mValue, 41);
  EXPECT_FALSE(pthread_equal(object->mCallThread.load(), pthread_self()));

  CallReader any = intCall("AnyThreadCall", 5);
  EXPECT_EQ(object->localInvoke("AnyThreadCall", any.message()).first, hx::NoError);
  EXPECT_TRUE(pthread_equal(object->mCallThread.load(), pthread_self()));
  ASSERT_TRUE(runOn(owner.thread, [&] { object.reset(); }));
}

TEST(IExternizableInvoke, RefusalsAndHandledUnknownNames)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  {
    CallReader call = intCall("NoSuchMethod", 1);
    EXPECT_EQ(object->localInvoke("NoSuchMethod", call.message()).first, hx::sl_UnknownMethod);
    object->mHandleUnknown = true;
    EXPECT_EQ(object->localInvoke("NoSuchMethod", call.message()).first, hx::NoError);
    object->mHandleUnknown = false;
  }
  {
    // A peer cannot reach a private method; a local caller can.
    CallReader call = intCall("PrivateCall", 9);
    EXPECT_EQ(object->localInvoke("PrivateCall", call.message()).first, hx::sl_UnknownMethod);
    EXPECT_EQ(object->mCalls.load(), 0);
    EXPECT_EQ(object->mFailedNames.back(), "PrivateCall");
    int value = 9;
    sl::ArgContainer args;
    args.mArgs[0] = &value;
    args.mCount = 1;
    EXPECT_EQ(object->rawInvoke("PrivateCall", args), hx::NoError);
    EXPECT_EQ(object->mCalls.load(), 1);
    EXPECT_EQ(object->rawInvoke("NoSuchMethod", args), hx::sl_UnknownMethod);
  }
  {
    CallReader call = intCall("FailingCall", 1);
    EXPECT_EQ(object->localInvoke("FailingCall", call.message()).first, hx::sl_WrongState);
  }
  object->addLifeCycleMark(hx::LifeCycleState(0x8000));
  CallReader call = intCall("SetValueRequest", 2);
  EXPECT_EQ(object->localInvoke("SetValueRequest", call.message()).first, hx::sl_ObjectIsFinishing);
  sl::ArgContainer none;
  EXPECT_EQ(object->rawInvoke("SetValueRequest", none), hx::sl_ObjectIsFinishing);
}

TEST(IExternizableInvoke, RawInvokeRunsAtOnceOnAnyThread)
{
  RunningThread owner("owner");
  SmartPtr<Widget> object(new Widget(std::string("w"), &owner.thread));
  int value = 3;
  sl::ArgContainer args;
  args.mArgs[0] = &value;
  args.mCount = 1;
  EXPECT_EQ(object->rawInvoke("SetValueRequest", args), hx::NoError);
  EXPECT_TRUE(pthread_equal(object->mCallThread.load(), pthread_self()));
  ASSERT_TRUE(runOn(owner.thread, [&] { object.reset(); }));
}

TEST(IExternizableInvoke, RequestChannelFollowsRequestsOnly)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  struct Case {
    const char* method;
    int channel;
    int expected;
  };
  for (const Case& c : {Case{"SetValueRequest", 4, 4}, Case{"OnValueEvent", 6, 4}, Case{"SetValueRequest", 2, 2}}) {
    CallReader call = intCall(c.method, 1);
    sl::ChannelScope channel(c.channel);
    EXPECT_EQ(object->localInvoke(c.method, call.message()).first, hx::NoError);
    EXPECT_EQ(object->getRequestChannel(), c.expected) << c.method << " " << c.channel;
  }
  EXPECT_FALSE(object->isWithinRequestContext());
}

std::atomic<std::int64_t> gNowQs{2'000'000'000'000};
std::int64_t drivenClock() { return gNowQs.load(); }

TEST(IExternizableInvoke, SlowCallIsLoggedWithClassAndMethod)
{
  hx::time::setWallClock(&drivenClock);
  SmartPtr<Widget> object(new Widget(std::string("w")));
  object->mDuringCall = [] { gNowQs += 60'000; };
  LogCapture log;
  CallReader call = intCall("SlowCall", 1);
  EXPECT_EQ(object->localInvoke("SlowCall", call.message()).first, hx::NoError);
  object->mDuringCall = [] { gNowQs += 10'000; };
  CallReader quick = intCall("SlowCall", 1);
  object->localInvoke("SlowCall", quick.message());
  hx::time::setWallClock(nullptr);
  const auto lines = log.linesWith("call too '");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("Widget::SlowCall"), std::string::npos) << lines[0].text;
}

// ---- serialization ---------------------------------------------------------------------

TEST(IExternizableSerialize, BasePropertiesFirstConstOnesSkipped)
{
  SmartPtr<Widget> object(new Widget(std::string("dir/w")));
  object->mValue = 12;
  object->mText = "hi";
  const std::string xml = xmlOf(sl::asUrpXml(*object));
  EXPECT_EQ(xml,
            "<Msg>\n"
            "\t<Val type=\"Widget\" isComplex=\"true\">\n"
            "\t\t<Val type=\"xs:string\" val=\"w\"/>\n"
            "\t\t<Val val=\"12\"/>\n"
            "\t\t<Val type=\"xs:string\" val=\"hi\"/>\n"
            "\t</Val>\n"
            "</Msg>\n");
}

TEST(IExternizableSerialize, UnnamedObjectIsNamedBeforeItIsWritten)
{
  SmartPtr<Widget> object(new Widget(hx::Empty()));
  ASSERT_TRUE(object->getInstanceName().empty());
  const std::string xml = xmlOf(sl::asUrpXml(*object));
  const std::string name = object->getInstanceName();
  std::ostringstream pid;
  pid << "s" << std::hex << ::getpid() << "_";
  EXPECT_EQ(name.rfind(pid.str(), 0), 0u) << name;
  EXPECT_NE(xml.find("val=\"" + name + "\""), std::string::npos) << xml;
}

TEST(IExternizableSerialize, SubscribedDestinationGetsAReferenceAndNullIsNamed)
{
  SmartPtr<Widget> object(new Widget(std::string("dir/w")));
  object->mSubscribers.Set(3, sl::SUBSCRIBERS);
  AddressLabel label(3);
  SmartPtr<XmlMessage> message(new XmlMessage());
  message->setDestinationLabel(&label);
  object->serialize(*message);
  const std::string xml = xmlOf(message->GetBinaryPackage());
  EXPECT_NE(xml.find("<Val type=\"Widget\" isComplex=\"true\" isRef=\"true\" val=\"w\"/>"), std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("xs:string"), std::string::npos) << xml;

  SmartPtr<Holder> holder(new Holder());
  const std::string empty = xmlOf(sl::asUrpXml(*holder));
  EXPECT_NE(empty.find("isRef=\"true\" val=\"NULL\""), std::string::npos) << empty;
}

TEST(IExternizableSerialize, ProxyReadsItsServersState)
{
  SmartPtr<FooServer> server(new FooServer());
  server->setUrpPath("svc/foo");
  server->mLevel = 5;
  server->mServerOnly = "x";
  SmartPtr<sl::SerialScatterGather> state = sl::asUrpXml(static_cast<const sl::testing::FooRMI&>(*server));
  SmartPtr<FooProxy> proxy(new FooProxy());
  sl::XmlMessage reader;
  reader.Initialize(*state, SmartPtr<sl::TypeRepository>());
  EXPECT_EQ(proxy->deserialize(reader), proxy.get());
  EXPECT_EQ(proxy->mLevel, 5);
  EXPECT_EQ(proxy->getInstanceName(), "foo");
}

TEST(IExternizableSerialize, ChainWithoutTheReadingRecordIsTheWrongType)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  SmartPtr<sl::SerialScatterGather> state = sl::asUrpXml(*object);
  sl::XmlMessage reader;
  reader.Initialize(*state, SmartPtr<sl::TypeRepository>());
  sl::CallRecordScope call(nullptr);
  sl::ReadComplexTypeScope complex(reader);
  EXPECT_EQ(IExternizable::rawDeserialize(object.get(), reader, Unrelated::getStaticTypeInfo()), nullptr);
  EXPECT_EQ(call.result().mError, hx::sl_WrongType);
}

TEST(IExternizableSerialize, PointerMemberIsMadeByTheRepository)
{
  SmartPtr<Holder> holder(new Holder());
  holder->mChild = new Widget(std::string("kid"));
  holder->mChild->mValue = 8;
  holder->mCount = 2;
  SmartPtr<sl::SerialScatterGather> state = sl::asUrpXml(*holder);
  SmartPtr<sl::TypeRepository> repository(new sl::TypeRepository());
  repository->SetType(Widget::getStaticTypeInfo());
  SmartPtr<Holder> copy(new Holder());
  sl::asNative(*copy, state->mXml, state->mBinary, repository);
  ASSERT_TRUE(copy->mChild);
  EXPECT_EQ(copy->mChild->mValue, 8);
  EXPECT_EQ(copy->mCount, 2);
}

TEST(IExternizableSerialize, CopyWithAReferenceMarksSubscribedAndRunsTheHook)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  object->setSubscribtionState(IExternizable::ROOT | IExternizable::SUBSCRIBING, -2, false, hx::NoError);
  CallReader call("Copy", [](XmlMessage& m) {
    sl::Message::WriteReference ref{&m};
    m.StartWriteReference(&ref, "Widget", "w");
    m.StopWriteReference(&ref);
  });
  sl::ChannelScope channel(7);
  EXPECT_EQ(object->localInvoke("Copy", call.message()).first, hx::NoError);
  EXPECT_EQ(object->getSubscribtionState(), IExternizable::ROOT | IExternizable::SUBSCRIBED);
  EXPECT_EQ(object->getHomeChannel(), 7);
  EXPECT_EQ(object->mCopies, 1);
}

TEST(IExternizableSerialize, CopyWithAStateReadsIt)
{
  SmartPtr<Widget> source(new Widget(std::string("w")));
  source->mValue = 77;
  SmartPtr<sl::SerialScatterGather> state = sl::asUrpXml(*source);
  const std::string xml = xmlOf(state);
  SmartPtr<Widget> object(new Widget(std::string("w")));
  CallReader call("Copy", [&](XmlMessage& m) { source->serialize(m); });
  EXPECT_EQ(object->localInvoke("Copy", call.message()).first, hx::NoError);
  EXPECT_EQ(object->mValue, 77);
  EXPECT_EQ(object->mCopies, 1);
}

// The subscribing thread learns its home channel after sending the request,
// when the home's "Copy" may be arriving on the receiving thread already:
// the channel must stay while the state is read, as the object's requests go
// out over it meanwhile (a request without a channel is lost).
TEST(IExternizableSerialize, AHomeChannelSetWhileACopyArrivesStays)
{
  struct Watched : Widget {
    using Widget::Widget;
    IExternizable* deserialize(sl::Message& message) override
    {
      homeWhileReading = getHomeChannel();
      return Widget::deserialize(message);
    }
    int homeWhileReading = -9;
  };
  SmartPtr<Widget> source(new Widget(std::string("w")));
  SmartPtr<Watched> object(new Watched(std::string("w")));
  object->setSubscribtionState(IExternizable::ROOT | IExternizable::SUBSCRIBING, -2, true, hx::NoError);
  // The subscribe's last step, right as the Copy has begun.
  sl::CopyRpcCall::setStateRefreshedHook([](IExternizable& target) {
    target.setSubscribtionState(IExternizable::ROOT | IExternizable::SUBSCRIBING, 7, true, hx::NoError);
  });
  CallReader call("Copy", [&](XmlMessage& m) { source->serialize(m); });
  {
    sl::ChannelScope channel(7);
    EXPECT_EQ(object->localInvoke("Copy", call.message()).first, hx::NoError);
  }
  sl::CopyRpcCall::setStateRefreshedHook(nullptr);
  EXPECT_EQ(object->homeWhileReading, 7);
  EXPECT_EQ(object->getSubscribtionState(), IExternizable::ROOT | IExternizable::SUBSCRIBED);
  EXPECT_EQ(object->getHomeChannel(), 7);
  EXPECT_EQ(object->mCopies, 1);
}

// ---- synchronization ------------------------------------------------------------------------

TEST(IExternizableSync, RuleAsATable)
{
  using S = IExternizable;
  struct Case {
    const char* what;
    int attributes;
    bool received;
    std::uint32_t rootState;  // the object is its own root
    int rootHome;
    std::vector<int> weakRoots;
    int destination;              // -2: use the set
    std::vector<int> destinationSet;
    std::vector<int> row0;        // afterwards
    std::vector<int> row1;
    std::uint32_t state;          // afterwards
  };
  const std::vector<Case> cases = {
      {"response received from home", sl::METHOD_RESPONSE, true, S::ROOT | S::SUBSCRIBING, -2, {}, 4, {}, {}, {},
       S::ROOT | S::SUBSCRIBED},
      {"event received while unsubscribed", sl::METHOD_EVENT, true, S::UNSUBSCRIBED, -2, {}, 4, {}, {}, {},
       S::UNSUBSCRIBED},
      {"request sent over the home channel", sl::METHOD_REQUEST, false, S::ROOT | S::SUBSCRIBED, 2, {}, 2, {}, {},
       {}, S::ROOT | S::SUBSCRIBED},
      {"response sent to waiting subscribers", sl::METHOD_RESPONSE, false, S::UNSUBSCRIBED, -2, {1, 3}, -2, {1, 3, 5},
       {1, 3}, {1, 3}, S::UNSUBSCRIBED},
      {"event sent to one of two waiting", sl::METHOD_EVENT, false, S::UNSUBSCRIBED, -2, {1, 3}, 3, {}, {3}, {3},
       S::UNSUBSCRIBED},
      {"request received from a waiting subscriber", sl::METHOD_REQUEST, true, S::UNSUBSCRIBED, -2, {6}, 6, {}, {6},
       {6}, S::UNSUBSCRIBED},
      {"broadcast changes nothing", sl::METHOD_BROADCAST, false, S::UNSUBSCRIBED, -2, {1}, 1, {}, {}, {},
       S::UNSUBSCRIBED},
  };
  for (const Case& c : cases) {
    SmartPtr<Widget> object(new Widget(std::string("w")));
    object->setSubscribtionState(c.rootState, c.rootHome, false, hx::NoError);
    for (int ch : c.weakRoots) object->mSubscribers.Set(ch, sl::WEAK_ROOT_SUBSCRIBERS);
    std::unique_ptr<AddressLabel> label;
    hx::StatBitArray set(hx::Point(64, 1));
    if (c.destination == -2) {
      for (int ch : c.destinationSet) set.Set(static_cast<unsigned>(ch), 0u);
      label = std::make_unique<AddressLabel>(set, 0u);
    } else {
      label = std::make_unique<AddressLabel>(c.destination);
    }
    label->mAttributes = c.attributes;
    sl::ChannelScope channel(4);
    object->setAsSynchronized(label.get(), c.received);
    std::vector<int> row0;
    std::vector<int> row1;
    for (int ch = 0; ch < 8; ++ch) {
      if (object->mSubscribers.isSet(ch, sl::SUBSCRIBERS)) row0.push_back(ch);
      if (object->mSubscribers.isSet(ch, sl::ROOT_SUBSCRIBERS)) row1.push_back(ch);
    }
    EXPECT_EQ(row0, c.row0) << c.what;
    EXPECT_EQ(row1, c.row1) << c.what;
    EXPECT_EQ(object->getSubscribtionState(), c.state) << c.what;
  }
}

TEST(IExternizableSync, DataObjectsNeverTakePart)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  object->setWorkBehaviour(sl::IS_DATA);
  object->setSubscribtionState(IExternizable::ROOT | IExternizable::SUBSCRIBING, -2, false, hx::NoError);
  object->mSubscribers.Set(1, sl::WEAK_ROOT_SUBSCRIBERS);
  for (bool received : {true, false}) {
    AddressLabel label(1);
    label.mAttributes = sl::METHOD_RESPONSE;
    object->setAsSynchronized(&label, received);
  }
  EXPECT_EQ(object->getNumberSubscribers(), 0);
  EXPECT_EQ(object->getSubscribtionState(), IExternizable::ROOT | IExternizable::SUBSCRIBING);
}

TEST(IExternizableSync, SynchronizedWithSubscribersAndHome)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  EXPECT_FALSE(object->isSynchronizedWith(nullptr));
  object->mSubscribers.Set(2, sl::SUBSCRIBERS);
  AddressLabel two(2);
  AddressLabel three(3);
  EXPECT_TRUE(object->isSubscribedBy(&two));
  EXPECT_TRUE(object->isSynchronizedWith(&two));
  EXPECT_FALSE(object->isSynchronizedWith(&three));
  object->setSubscribtionState(IExternizable::SUBSCRIBED, 3, false, hx::NoError);
  EXPECT_TRUE(object->isSynchronizedWith(&three));
  hx::StatBitArray both(hx::Point(64, 1));
  both.Set(2u, 0u);
  both.Set(3u, 0u);
  AddressLabel set(both, 0u);
  EXPECT_FALSE(object->isSubscribedBy(&set));
  EXPECT_FALSE(object->isSynchronizedWith(&set));
}

TEST(IExternizableSync, SubscribersWithoutServerMoveFromWaitingInOrder)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  object->mSubscribers.Set(5, sl::WEAK_ROOT_SUBSCRIBERS);
  object->mSubscribers.Set(1, sl::WEAK_ROOT_SUBSCRIBERS);
  object->mSubscribers.Set(9, sl::WEAK_ROOT_SUBSCRIBERS);
  hx::StatBitArray channels(hx::Point(64, 1));
  for (unsigned ch : {1u, 2u, 5u}) channels.Set(ch, 0u);
  object->onSubscriberConnected(channels);
  EXPECT_EQ(object->getNumberSubscribers(), 3);
  EXPECT_EQ(object->getNumberRootSubscribers(), 2);
  EXPECT_EQ(object->getNumberWeakRootSubscribers(), 1);
  EXPECT_TRUE(object->mSubscribers.isSet(9, sl::WEAK_ROOT_SUBSCRIBERS));
  EXPECT_EQ(object->mConnectedHooks, (std::vector<int>{1, 5}));
  EXPECT_EQ(object->getNumberAtLeastWeakRootSubscribers(), 3);
  // No server yet: the channel signals are only wished for.
  EXPECT_EQ(object->getChannelEventsState(), 0x10000u);
}

TEST(IExternizableSync, StateChangesReachChildrenWithoutTheRootBit)
{
  SmartPtr<Widget> root(new Widget(std::string("r/root")));
  SmartPtr<Widget> child(new Widget(hx::Empty()));
  {
    sl::CurrentObjectScope current(root.get());
    child->registerAs("", "c");
  }
  root->setRootSubscribtion();
  EXPECT_EQ(root->getSubscribtionState(), IExternizable::ROOT | IExternizable::SUBSCRIBED);
  EXPECT_EQ(child->getSubscribtionState(), IExternizable::SUBSCRIBED);
  root->setSubscribtionState(IExternizable::ROOT | IExternizable::UNSUBSCRIBED, -2, true, hx::sl_ConnectionClosed);
  EXPECT_EQ(child->getSubscribtionState(), IExternizable::UNSUBSCRIBED);
  EXPECT_EQ(child->getSubscribtionError(), hx::sl_ConnectionClosed);
}

// ---- automatic life cycle ---------------------------------------------------------------------

TEST(IExternizableLifeCycle, EvaluationRunsOnTheOwnerAndFirstSubscriberArmsTheSelfReference)
{
  RunningThread owner("owner");
  Widget* raw = new Widget(std::string("w"), &owner.thread);
  SmartPtr<Widget> object(raw);
  object->setAutoLifeCycle(true, 0);
  ASSERT_TRUE(runOn(owner.thread, [] {}));
  EXPECT_EQ(object->getAutoLifeCyclePointerCount(), 0u);

  hx::testsupport::Gate release;
  ASSERT_TRUE(hx::testsupport::holdUntilOpened(owner.thread, release));
  hx::StatBitArray one(hx::Point(64, 1));
  one.Set(2u, 0u);
  object->onSubscriberConnected(one);
  // Posted, not yet run: the owner is busy.
  EXPECT_EQ(object->getAutoLifeCyclePointerCount(), 0u);
  release.open();
  bool armed = false;
  ASSERT_TRUE(runOn(owner.thread, [&] { armed = object->hasAutoLifeCyclePointer(); }));
  EXPECT_TRUE(armed);
  EXPECT_EQ(object->getAutoLifeCyclePointerCount(), 1u);

  // The last subscriber gone: the object lets go of itself.
  ASSERT_TRUE(runOn(owner.thread, [&] {
    object->mSubscribers.Reset();
    object->evualateAutoLifeCycleMode(false);
    armed = object->hasAutoLifeCyclePointer();
    object.reset();
  }));
  EXPECT_FALSE(armed);
}

TEST(IExternizableLifeCycle, OffMeansNeverHeld)
{
  SmartPtr<Widget> object(new Widget(std::string("w")));
  object->mSubscribers.Set(1, sl::SUBSCRIBERS);
  object->evualateAutoLifeCycleMode(true);
  EXPECT_FALSE(object->hasAutoLifeCyclePointer());
  object->setAutoLifeCycle(true, 0);
  EXPECT_TRUE(object->hasAutoLifeCyclePointer());
  object->mSubscribers.Reset();
  object->evualateAutoLifeCycleMode(false);
  EXPECT_FALSE(object->hasAutoLifeCyclePointer());
  EXPECT_EQ(object->scheduleLocalMessageEvent(0, SmartPtr<sl::LocalMessage>(new sl::LocalMessage(5000))),
            hx::sl_ServerNotFound);
}

}  // namespace
