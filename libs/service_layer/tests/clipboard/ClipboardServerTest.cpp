// The server end: the computer's clipboard (the in-memory binding) fed by
// reference from a peer's content holder and rendered on a paste; the
// requests that serve formats, sizes and streams; content set by value.
#include "clipboard/ClipboardServer.h"

#include "block_device/BlockDeviceStreamServer.h"
#include "block_device/support/StreamTesting.h"
#include "clipboard/CopyClipboard.h"
#include "support/ClipboardTesting.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service::testing;
using block_device::BlockDeviceStreamServer;
using block_device::testing::patternBytes;
using sl::testing::CapturePeer;
using sl::testing::eventually;
using S = sl::IExternizable::SubscribtionState;

const FormatList cMarked{"air:text", "air:html", "tirem:preserved"};

// The peer's system clipboard and a content holder on home.
struct Desktop {
  Desktop()
  {
    system = SmartPtr<ClipboardServer>(new ClipboardServer(rig.peer.get(), "SystemClipboard"));
    memory = dynamic_cast<MemoryClipboard*>(system->systemClipboard().get());
    system->subscribeClipboardEvents(heard.get());
  }
  ~Desktop() { system->unsubscribeClipboardEvents(heard.get()); }
  // Offers the holder's content to the system clipboard by reference.
  unsigned offer(const ClipboardServer& holder)
  {
    return system->setClipboardRef(holder.formats(), holder.contentId(), holder.createWeakReference());
  }

  MemoryClipboardSeam seam;
  ClipboardRig rig;
  SmartPtr<ClipboardServer> system;
  MemoryClipboard* memory = nullptr;
  SmartPtr<RecordingListener> heard{new RecordingListener()};
};

TEST(ClipboardServer, OnlyTheSystemClipboardNameAttachesTheComputersClipboard)
{
  MemoryClipboardSeam seam;
  for (const char* path : {"SystemClipboard", "a/SystemClipboard"}) {
    ClipboardServer server{std::string(path)};
    EXPECT_TRUE(server.systemClipboard()) << path;
  }
  for (const char* path : {"DragAndDropClipboard", "SystemClipboardX", "Content"}) {
    ClipboardServer server{std::string(path)};
    EXPECT_FALSE(server.systemClipboard()) << path;
  }
  ClipboardServer made;
  made.configure("x/SystemClipboard", sl::IS_SERVER, false, 0, 0);
  ASSERT_TRUE(made.systemClipboard());
  EXPECT_EQ(made.systemClipboard()->listenerCount(), 1u);
}

TEST(ClipboardServer, AnOfferByReferencePlacesTheFormatsWithTheMarkerAndAnnouncesIt)
{
  Desktop d;
  ASSERT_TRUE(d.rig.joined);
  ASSERT_NE(d.memory, nullptr);
  SmartPtr<ClipboardServer> holder = d.rig.holder({{"air:text", bytes("t")}, {"air:html", bytes("<i>")}});
  const unsigned id = d.offer(*holder);
  EXPECT_EQ(d.memory->formats(), cMarked);
  EXPECT_TRUE(d.memory->placedByReference());
  EXPECT_EQ(d.memory->openBrackets(), 0);
  const auto changes = d.heard->of("changed");
  // Its own placement carries the marker: only the offer is announced.
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].formats, (FormatList{"air:text", "air:html"}));
  EXPECT_EQ(changes[0].id, holder->contentId());
  EXPECT_TRUE(holder->isMyself(changes[0].source));
  RecordingListener::Heard answer;
  ASSERT_TRUE(d.heard->answered(id, &answer));
  EXPECT_EQ(answer.result, hx::NoError);

  // An offer naming the server itself leaves the clipboard alone.
  const unsigned placements = d.memory->placements();
  d.system->setClipboardRef({"air:rtf"}, 77, d.system->createWeakReference());
  EXPECT_EQ(d.memory->placements(), placements);
  EXPECT_EQ(d.system->formats(), FormatList{"air:rtf"});
  EXPECT_EQ(d.system->contentId(), 77u);
}

TEST(ClipboardServer, APasteFetchesTheFormatFromThePeerAndReportsTheProgress)
{
  Desktop d;
  ASSERT_TRUE(d.rig.joined);
  const std::string big = patternBytes(3 * CopyClipboard::cReadSize + 5, 11);
  SmartPtr<ClipboardServer> holder = d.rig.holder({{"air:text", bytes(big + '\0')}, {"air:html", bytes("<i>")}});
  d.offer(*holder);
  EXPECT_EQ(d.memory->applicationPastes("air:text"), std::optional<std::string>(big + '\0'));
  const DataList cache = d.system->content();
  ASSERT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.front().first, "air:text");
  // The paste's answer is no new content of the clipboard.
  EXPECT_TRUE(d.memory->placedByReference());
  // The job's final counts, then nothing under way.
  const auto size = static_cast<unsigned>(big.size() + 1);
  ASSERT_TRUE(eventually([&] {
    const auto progress = d.heard->of("progress");
    return progress.size() >= 2 && progress.back().done == 0 && progress.back().total == 0;
  }));
  const auto progress = d.heard->of("progress");
  EXPECT_EQ(progress[progress.size() - 2].done, size);
  EXPECT_EQ(progress[progress.size() - 2].total, size);
  EXPECT_TRUE(d.system->progressTimerRunning());

  // A second format is fetched by the same job; the first stays cached.
  EXPECT_EQ(d.memory->applicationPastes("air:html"), std::optional<std::string>("<i>"));
  EXPECT_EQ(d.system->content().size(), 2u);

  // Pasting a format again fetches it again, but the cache, and what the
  // rendering places on the clipboard, hold it once.
  EXPECT_EQ(d.memory->applicationPastes("air:text"), std::optional<std::string>(big + '\0'));
  EXPECT_EQ(d.memory->applicationPastes("air:text"), std::optional<std::string>(big + '\0'));
  FormatList cached;
  getDescrList(cached, d.system->content());
  EXPECT_EQ(cached, (FormatList{"air:text", "air:html"}));
}

TEST(ClipboardServer, AChangeCarryingTheMarkerEmptiesTheCacheCancelsTheJobAndAnnouncesNothing)
{
  Desktop d;
  ASSERT_TRUE(d.rig.joined);
  SmartPtr<ClipboardServer> holder = d.rig.holder({{"air:text", bytes("abc")}});
  d.offer(*holder);
  ASSERT_TRUE(d.memory->applicationPastes("air:text"));
  ASSERT_EQ(d.system->content().size(), 1u);
  auto* job = dynamic_cast<CopyClipboard*>(d.system->renderJob().get());
  ASSERT_NE(job, nullptr);
  d.heard->clear();
  d.system->onClipboardChanged(d.system->systemClipboard(), {"air:text", "tirem:preserved"}, 5);
  EXPECT_TRUE(d.system->content().empty());
  EXPECT_TRUE(job->isCanceled());
  EXPECT_TRUE(d.heard->of("changed").empty());

  // A change without the marker is the computer's own: announced with the
  // server as its source and a new content id.
  d.memory->applicationCopies({{"air:url", bytes("http://n")}});
  const auto changes = d.heard->of("changed");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].formats, FormatList{"air:url"});
  EXPECT_TRUE(d.system->isMyself(changes[0].source));
  EXPECT_NE(changes[0].id, holder->contentId());
  hx::mem::MemoryAtomList read;
  EXPECT_EQ(d.system->getData(read, "air:url", 0), hx::NoError);
  EXPECT_EQ(text(read), "http://n");
}

TEST(ClipboardServer, RenderAllPlacesTheCacheWithoutAJob)
{
  Desktop d;
  ASSERT_TRUE(d.rig.joined);
  d.memory->applicationCopies({{"air:text", bytes("mine")}});
  hx::mem::MemoryAtomList read;
  ASSERT_EQ(d.system->getData(read, "air:text", 0), hx::NoError);
  const unsigned placements = d.memory->placements();
  d.system->onClipboardRendering(d.system->systemClipboard(), {"air:text"}, true);
  EXPECT_FALSE(d.system->renderJob());
  EXPECT_EQ(d.memory->placements(), placements + 1);
  EXPECT_EQ(d.memory->applicationPastes("air:text"), std::optional<std::string>("mine"));
}

// A holder that never answers a stream request.
class SilentHolder : public ClipboardServer {
public:
  using ClipboardServer::ClipboardServer;
  void createStreamRequest(unsigned int, const std::string&, const std::string&, unsigned int) override { ++asked; }
  std::atomic<int> asked{0};
};

TEST(ClipboardServer, FormatsWhoseJobsAllTimeOutLeaveTheClipboardUntouched)
{
  Desktop d;
  ASSERT_TRUE(d.rig.joined);
  SmartPtr<SilentHolder> holder(new SilentHolder(d.rig.home.get(), "Silent"));
  holder->setClipboardData({{"air:text", bytes("never")}});
  d.system->setRenderWaitMs(150);
  d.offer(*holder);
  const unsigned placements = d.memory->placements();
  EXPECT_EQ(d.memory->applicationPastes("air:text"), std::nullopt);
  EXPECT_EQ(holder->asked.load(), 1);
  EXPECT_EQ(d.memory->placements(), placements);
  EXPECT_TRUE(d.system->content().empty());
}

// Requests written by a peer of home straight into the holder.
struct StreamRequests {
  StreamRequests()
  {
    joined = sl::testing::join(*s.server, peer);
    holder = SmartPtr<ClipboardServer>(new ClipboardServer(s.server, "Content"));
    holder->setClipboardData({{"air:text", bytes("abc")}});
  }
  // The result the holder answered to a stream request with that name.
  long long ask(const std::string& name, const std::string& format)
  {
    static unsigned id = 100;
    ++id;
    peer.clear();
    peer.inject("<Msg><Cmd ref=\"Content\" foo=\"createStreamRequest\">" + intVal(id) +
                    "<Val type=\"xs:string\" val=\"" + name + "\"/><Val type=\"xs:string\" val=\"" + format + "\"/>" +
                    intVal(holder->contentId()) + "</Cmd></Msg>",
                s->getId());
    const auto answers = peer.with("foo=\"onResultResponse\"");
    if (answers.size() != 1) return -1;
    const std::string& xml = answers[0].xml;
    const std::size_t second = xml.find("val=\"", xml.find("val=\"", xml.find("onResultResponse")) + 5);
    return std::stoll(xml.substr(second + 5, xml.find('"', second + 5) - second - 5));
  }
  BlockDeviceStreamServer* stream(const std::string& name)
  {
    hx::smart_ptr::HoldAlive hold;
    return dynamic_cast<BlockDeviceStreamServer*>(s->getIExternizableInstance(hold, name));
  }
  LocalServer s{"S", true};
  CapturePeer peer;
  SmartPtr<ClipboardServer> holder;
  bool joined = false;
};

TEST(ClipboardServer, StreamsOfOneContentShareOneMaster)
{
  StreamRequests r;
  ASSERT_TRUE(r.joined);
  ASSERT_EQ(r.ask("s1", "air:text"), 0);
  BlockDeviceStreamServer* master = r.stream("s1_m");
  BlockDeviceStreamServer* first = r.stream("s1");
  ASSERT_NE(master, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(master->isSlave());
  EXPECT_EQ(first->getMaster(), static_cast<block_device::ObjectProxyLCI*>(master));
  EXPECT_EQ(master->getHash(), r.holder->createHash("air:text", r.holder->contentId()));
  EXPECT_EQ(master->device()->length(), 3u);
  EXPECT_TRUE(first->hasClientRootSubscriber(r.peer.getId()));

  ASSERT_EQ(r.ask("s2", "air:text"), 0);
  BlockDeviceStreamServer* second = r.stream("s2");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getMaster(), static_cast<block_device::ObjectProxyLCI*>(master));
  EXPECT_EQ(r.stream("s2_m"), nullptr);
  // Naming an existing stream of the content reuses it.
  ASSERT_EQ(r.ask("s2", "air:text"), 0);
  EXPECT_EQ(r.stream("s2"), second);
}

TEST(ClipboardServer, AStreamRequestThatCannotBeServedMakesAndRenamesNothing)
{
  StreamRequests r;
  ASSERT_TRUE(r.joined);
  struct Case {
    const char* name;
    const char* format;
    hx::ErrorID result;
  };
  ASSERT_EQ(r.ask("other", "air:text"), 0);
  for (const Case& c : {Case{"s9", "air:rtf", hx::hx_WrongFormat}, Case{"Content", "air:text", hx::sl_ObjectInUse},
                        Case{"a/b", "air:text", hx::sl_ObjectInUse}, Case{"..", "air:text", hx::sl_ObjectInUse},
                        Case{"", "air:text", hx::sl_ObjectInUse},
                        // A stream of another format (another hash) is not taken over.
                        Case{"other", "air:html", hx::sl_ObjectInUse}}) {
    EXPECT_EQ(r.ask(c.name, c.format), static_cast<long long>(c.result)) << c.name << " " << c.format;
  }
  EXPECT_EQ(r.stream("s9"), nullptr);
  hx::smart_ptr::HoldAlive hold;
  EXPECT_EQ(r.s->getIExternizableInstance(hold, "Content"), r.holder.get());
  EXPECT_EQ(r.holder->getUrpPath(), "Content");
  EXPECT_FALSE(r.s->hasObject("Content_m"));
  EXPECT_FALSE(r.holder->hasClientRootSubscriber(r.peer.getId()));
}

TEST(ClipboardServer, ARenderRequestAnswersTheSizesOfEveryCachedFormat)
{
  ClipboardRig rig;
  ASSERT_TRUE(rig.joined);
  SmartPtr<ClipboardServer> holder =
      rig.holder({{"air:text", bytes("abcd")}, {"air:rtf", hx::mem::MemoryAtomList()}, {"air:html", bytes("<p>")}});
  SmartPtr<ClipboardClient> client = rig.clientOf(*holder);
  ASSERT_TRUE(eventually([&] { return (client->getSubscribtionState() & S::SUBSCRIBED) != 0; }));
  SmartPtr<RecordingListener> heard(new RecordingListener());
  client->subscribeClipboardEvents(heard.get());
  RecordingListener::Heard answer;
  ASSERT_TRUE(heard->answered(client->renderDataAsync({"air:html"}), &answer));
  EXPECT_EQ(answer.kind, "render");
  EXPECT_EQ(answer.sizes, (SizeList{{"air:text", 4}, {"air:rtf", 0}, {"air:html", 3}}));
  ASSERT_TRUE(heard->answered(client->renderDataAsync({"air:url"}), &answer));
  EXPECT_EQ(answer.kind, "result");
  EXPECT_EQ(answer.result, hx::hx_WrongFormat);
  client->unsubscribeClipboardEvents(heard.get());
}

TEST(ClipboardServer, AReferenceToAHolderOfAnotherTypeCannotBeResolved)
{
  LocalServer s("S", true);
  SmartPtr<ClipboardServer> server(new ClipboardServer(s.server, "Content"));
  SmartPtr<sl::IExternizable> other(new sl::IExternizable(std::string("other")));
  other->setWorkBehaviour(sl::IS_SERVER);
  s->assignObject(other.get());
  server->setClipboardRef({"air:text"}, 4, other->createWeakReference());
  hx::mem::MemoryAtomList read;
  EXPECT_EQ(server->renderData({"air:text"}), hx::sl_CannotResolveRoute);
  EXPECT_EQ(server->getData(read, "air:text", 4), hx::hx_WrongFormat);
  // A holder of the right type in the same process is read directly.
  SmartPtr<ClipboardServer> holder(new ClipboardServer(s.server, "Holder"));
  holder->setClipboardData({{"air:text", bytes("direct")}});
  server->setClipboardRef({"air:text"}, holder->contentId(), holder->createWeakReference());
  EXPECT_EQ(server->getData(read, "air:text", 0), hx::NoError);
  EXPECT_EQ(text(read), "direct");
}

TEST(ClipboardServer, AValueSetWithoutTheSystemClipboardIsAnnouncedWithTheServerAsSource)
{
  LocalServer s("S", true);
  SmartPtr<ClipboardServer> server(new ClipboardServer(s.server, "Content"));
  SmartPtr<RecordingListener> heard(new RecordingListener());
  server->subscribeClipboardEvents(heard.get());
  const unsigned before = sl::AddressLabel::CreateTransactionId();
  const unsigned id = server->setClipboardData({{"b", bytes("2")}, {"a", bytes("1")}});
  server->clearAsync();
  const auto changes = heard->of("changed");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].formats, (FormatList{"b", "a"}));
  EXPECT_GT(changes[0].id, before);
  EXPECT_NE(changes[0].id, id);
  EXPECT_TRUE(server->isMyself(changes[0].source));
  EXPECT_TRUE(changes[1].formats.empty());
  EXPECT_NE(changes[1].id, changes[0].id);
  const auto results = heard->of("result");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].id, id);
  EXPECT_EQ(results[0].result, hx::NoError);
  EXPECT_TRUE(server->content().empty());
  server->unsubscribeClipboardEvents(heard.get());
}

}  // namespace
