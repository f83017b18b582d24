// The clipboard object in its relaying and client roles: the transaction
// table, the hosting flag, the stream hash and the by-value fetch.
#include "clipboard/ClipboardRMI.h"

#include "LogCapture.h"
#include "support/ClipboardTesting.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service::testing;
using norvale::testing::LogCapture;
using sl::testing::CapturePeer;
using S = sl::IExternizable::SubscribtionState;

// An object of the role on a server of the test thread, its home a
// capturing peer, and a second peer that calls it.
struct Relaying {
  explicit Relaying(sl::BehaviourTraitsConstants role)
  {
    joined = sl::testing::join(*s.server, home) && sl::testing::join(*s.server, caller);
    object = SmartPtr<ClipboardRMI>(new ClipboardRMI(std::string("clip")));
    object->setWorkBehaviour(role);
    s->assignObject(object.get());
    object->setSubscribtionState(S::ROOT | S::SUBSCRIBED, home.getId(), false, hx::NoError);
    object->subscribeClipboardEvents(listener.get());
  }
  ~Relaying() { object->unsubscribeClipboardEvents(listener.get()); }
  void call(CapturePeer& from, const std::string& method, const std::string& args)
  {
    from.inject("<Msg><Cmd ref=\"clip\" foo=\"" + method + "\">" + args + "</Cmd></Msg>", s->getId());
  }

  LocalServer s{"S"};
  CapturePeer home{sl::CB_TRANSPORT_CHANNEL, "home"};
  CapturePeer caller{sl::CB_TRANSPORT_CHANNEL, "caller"};
  SmartPtr<ClipboardRMI> object;
  SmartPtr<RecordingListener> listener{new RecordingListener()};
  bool joined = false;
};

TEST(ClipboardObject, ARelayMapsTheCallersIdToOneOfItsOwnAndBack)
{
  Relaying r(sl::IS_PROXY);
  ASSERT_TRUE(r.joined);
  r.call(r.caller, "clearAsyncRequest", intVal(7));
  const auto sent = r.home.with("foo=\"clearAsyncRequest\"");
  ASSERT_EQ(sent.size(), 1u);
  const long long own = firstIntArgument(sent[0].xml, "clearAsyncRequest");
  ASSERT_GT(own, 0);
  EXPECT_NE(own, 7);
  EXPECT_EQ(r.object->openTransactions(), 1u);

  r.call(r.home, "onResultResponse", intVal(own) + intVal(hx::hx_WrongFormat));
  const auto back = r.caller.with("foo=\"onResultResponse\"");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(firstIntArgument(back[0].xml, "onResultResponse"), 7);
  EXPECT_NE(back[0].xml.find(std::to_string(static_cast<int>(hx::hx_WrongFormat))), std::string::npos);
  EXPECT_TRUE(r.home.with("foo=\"onResultResponse\"").empty());
  const auto heard = r.listener->of("result");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].id, static_cast<unsigned>(own));
  EXPECT_EQ(heard[0].result, hx::hx_WrongFormat);
  EXPECT_EQ(r.object->lastResult(), hx::hx_WrongFormat);
  EXPECT_EQ(r.object->openTransactions(), 0u);
}

TEST(ClipboardObject, TheAllOnesIdRecordsNothingAndItsAnswerIsLoggedAsUnregistered)
{
  Relaying r(sl::IS_PROXY);
  ASSERT_TRUE(r.joined);
  r.call(r.caller, "clearAsyncRequest", intVal(0xFFFFFFFFll));
  const auto sent = r.home.with("foo=\"clearAsyncRequest\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(static_cast<std::uint32_t>(firstIntArgument(sent[0].xml, "clearAsyncRequest")), 0xFFFFFFFFu);
  EXPECT_EQ(r.object->openTransactions(), 0u);
  LogCapture log;
  r.call(r.home, "onResultResponse", intVal(0xFFFFFFFFll) + intVal(0));
  EXPECT_EQ(log.linesWith("received an unregistered  transactionId: 4294967295").size(), 1u);
  EXPECT_TRUE(r.caller.with("foo=\"onResultResponse\"").empty());
  // The listeners still hear it.
  EXPECT_EQ(r.listener->of("result").size(), 1u);
}

TEST(ClipboardObject, AClientForwardsRequestsButNeverSendsAnswersOrEventsOn)
{
  Relaying r(sl::IS_CLIENT);
  ASSERT_TRUE(r.joined);
  // A subscriber of the client, which must hear nothing from it.
  r.object->setRootSubscribedBy(r.caller.getId());
  r.call(r.caller, "renderDataAsyncRequest", intVal(9) + "<Val type=\"sl:array[xs:string]\"></Val>");
  const auto sent = r.home.with("foo=\"renderDataAsyncRequest\"");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(firstIntArgument(sent[0].xml, "renderDataAsyncRequest"), 9);
  r.caller.clear();
  r.call(r.home, "onResultResponse", intVal(9) + intVal(0));
  r.call(r.home, "onDataProgressEvent", intVal(5) + intVal(10));
  for (const char* method : {"onResultResponse", "onDataProgressEvent"}) {
    EXPECT_TRUE(r.caller.with(method).empty()) << method;
    EXPECT_TRUE(r.home.with(std::string("foo=\"") + method).empty()) << method;
  }
  EXPECT_EQ(r.object->progress(), std::make_pair(5u, 10u));
  EXPECT_EQ(r.listener->of("result").size(), 1u);
  EXPECT_EQ(r.listener->of("progress").size(), 1u);
}

TEST(ClipboardObject, ALostHomeAnswersTheOpenTransactionsOfAClientInIdOrder)
{
  Relaying r(sl::IS_CLIENT);
  ASSERT_TRUE(r.joined);
  const unsigned first = r.object->clearAsync();
  const unsigned second = r.object->renderDataAsync({"air:text"});
  ASSERT_LT(first, second);
  ASSERT_EQ(r.object->openTransactions(), 2u);
  r.object->onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, true);
  const auto heard = r.listener->of("result");
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].id, first);
  EXPECT_EQ(heard[1].id, second);
  for (const auto& h : heard) EXPECT_EQ(h.result, hx::sl_ConnectionClosed);
  EXPECT_EQ(r.object->openTransactions(), 0u);
}

TEST(ClipboardObject, ALostHomeAnswersNothingOutsideTheClientRole)
{
  Relaying r(sl::IS_PROXY);
  ASSERT_TRUE(r.joined);
  r.object->clearAsync();
  r.object->onObjectHomeDisconnecting(hx::sl_ConnectionClosed, false, true);
  EXPECT_TRUE(r.listener->of("result").empty());
  EXPECT_EQ(r.object->openTransactions(), 1u);
}

TEST(ClipboardObject, TheHostingFlagFollowsTheLastPathSegmentExactly)
{
  struct Case {
    const char* path;
    bool hosts;
  };
  for (const Case& c : {Case{"SystemClipboard", true}, Case{"x/y/SystemClipboard", true},
                        Case{"x/systemclipboard", false}, Case{"x/SystemClipboard2", false},
                        Case{"SystemClipboard/x", false}, Case{"x/DragAndDropClipboard", false}}) {
    EXPECT_EQ(ClipboardRMI(std::string(c.path)).hostsSystemClipboard(), c.hosts) << c.path;
    ClipboardRMI configured;
    configured.configure(c.path, sl::IS_PROXY, false, 0, 0);
    EXPECT_EQ(configured.hostsSystemClipboard(), c.hosts) << c.path;
  }
}

TEST(ClipboardObject, TheStreamHashNamesFormatContentAndLocationWithinTheBuffer)
{
  const ClipboardRMI object(std::string("a/b/SystemClipboard"));
  EXPECT_EQ(object.createHash("air:text", 26), "air:text-$1a@a/b/");
  EXPECT_EQ(object.createHash("air:html", 0xFFFFFFFFu), "air:html-$ffffffff@a/b/");
  const std::string longFormat(300, 'f');
  EXPECT_EQ(object.createHash(longFormat, 1), longFormat.substr(0, 254));
}

TEST(ClipboardObject, AChangeEventStoresTheDescriptionAsGiven)
{
  LocalServer s("S");
  SmartPtr<ClipboardRMI> object(new ClipboardRMI(std::string("clip")));
  object->setWorkBehaviour(sl::IS_CLIENT);
  s->assignObject(object.get());
  EXPECT_EQ(object->contentId(), 0xFFFFFFFFu);
  const ClipboardRMI::WeakReference source = object->createWeakReference();
  object->onChangedContentEvent({"air:rtf", "own"}, 0xFFFFFFFFu, source);
  EXPECT_EQ(object->contentId(), 0xFFFFFFFFu);
  FormatList formats;
  ClipboardRMI::WeakReference stored;
  object->getClipboardFormats(formats, stored);
  EXPECT_EQ(formats, (FormatList{"air:rtf", "own"}));
  EXPECT_EQ(stored.get(), source.get());
}

TEST(ClipboardObject, AFetchByValueAnswersWithTheBytesUnderItsId)
{
  ClipboardRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder = rig.holder({{"air:text", bytes(std::string("hello\0", 6))}});
  SmartPtr<ClipboardClient> client = rig.clientOf(*holder);
  ASSERT_TRUE(client);
  ASSERT_TRUE(sl::testing::eventually([&] { return (client->getSubscribtionState() & S::SUBSCRIBED) != 0; }));
  SmartPtr<RecordingListener> listener(new RecordingListener());
  client->subscribeClipboardEvents(listener.get());
  const unsigned id = client->getClipboardDataAsync("air:text");
  RecordingListener::Heard answer;
  ASSERT_TRUE(listener->answered(id, &answer));
  EXPECT_EQ(answer.kind, "data");
  EXPECT_EQ(answer.format, "air:text");
  EXPECT_EQ(answer.data, std::string("hello\0", 6));
  const unsigned missing = client->getClipboardDataAsync("air:rtf");
  ASSERT_TRUE(listener->answered(missing, &answer));
  EXPECT_EQ(answer.kind, "result");
  EXPECT_EQ(answer.result, hx::hx_WrongFormat);
  client->unsubscribeClipboardEvents(listener.get());
}

}  // namespace
