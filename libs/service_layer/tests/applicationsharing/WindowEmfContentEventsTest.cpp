// The metafile content's events: tiles stored by id and sent on to a
// subscriber on a second server, their placements reported to the window
// tree, exports requested; a new subscriber's state with every tile; the
// reflected types of the four layers.
#include "EmfContentTesting.h"

#include "LogCapture.h"
#include "presentation/RPC_Server.h"
#include "presentation/XmlMessage.h"
#include "support/RpcServerTesting.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using norvale::testing::LogCapture;
using service::EmfTile;
using service::applicationsharing::ColorFilterUrpAdapter;
using service::testing::EmfContent;
using service::testing::EmfSink;
using service::testing::tileAt;
using service::testing::TreeEnd;
using sl::RPC_Server;
using sl::testing::eventually;

const hx::Point kEventWindowAt(40, 30);
const hx::Rect kWindow(0, 0, 200, 100);

// The content on a server, a subscriber's sink on a second server joined
// to it, and the window tree's painting and recording ends.
struct Shared : service::testing::CodecTables {
  Shared()
      : server(RPC_Server::Create("S", true, false, false, {},
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}})),
        second(RPC_Server::Create("T", false, false, false, {},
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}}))
  {
    content = SmartPtr<EmfContent>(new EmfContent(std::string("content")));
    content->setWorkBehaviour(sl::IS_SERVER);
    server->assignObject(content.get());
    sink = SmartPtr<EmfSink>(new EmfSink(std::string("S/content")));
    second->assignObject(sink.get());
    joined = sl::testing::join(*server, *second);
    content->start(second->getId());
    content->ConnectPaintingEvents(painting.root);
    content->ConnectRecordingEvents(recording.root);
    place(hx::Region(kWindow), 0x00102030u);
    painting.takeInvalid();
    recordingChanges();
  }
  ~Shared()
  {
    server->removeObject(content.get());
    second->removeObject(sink.get());
    RPC_Server::Destroy(second);
    RPC_Server::Destroy(server);
  }
  void place(const hx::Region& region, unsigned fill, bool visible = true)
  {
    hx::Region covered;
    content->UpdatePaintingRegion(kEventWindowAt, region, covered, hx::Region(hx::Rect(0, 0, 1000, 1000)), fill,
                                  ColorFilterUrpAdapter(), visible);
    content->UpdateRecordingRegion(kEventWindowAt, region, covered, hx::Region(hx::Rect(0, 0, 1000, 1000)), fill,
                                   ColorFilterUrpAdapter(), visible);
  }
  // The content changes reported to the recording side since the last call.
  unsigned recordingChanges()
  {
    hx::Region ignored;
    return recording.collector.GetAndResetContentChange(&ignored);
  }
  RPC_Server* server;
  RPC_Server* second;
  SmartPtr<EmfContent> content;
  SmartPtr<EmfSink> sink;
  TreeEnd painting;
  TreeEnd recording;
  bool joined = false;
};

hx::Rect onScreen(const hx::Rect& r) { return hx::Rect(r.left + 40, r.top + 30, r.right + 40, r.bottom + 30); }

TEST(EmfContentEvents, AnAddStoresOrReplacesMarksOldAndNewPlacementsSendsItOnAndRequestsAnExport)
{
  Shared s;
  ASSERT_TRUE(s.joined);
  EmfTile first = tileAt(1000, 2000, 5000, 6000, "first");
  first.mCarriedByte = 0x42;
  s.content->OnAddEmfEvent(7, first);
  // 200 × 100 window: 20..100 across, 20..60 down.
  EXPECT_TRUE(s.painting.takeInvalid().equals(hx::Region(onScreen(hx::Rect(20, 20, 100, 60)))));
  EXPECT_GE(s.recordingChanges(), 1u);
  ASSERT_EQ(s.content->mTiles.count(7), 1u);
  ASSERT_TRUE(eventually([&] { return s.sink->events().size() == 1; }));
  {
    const auto event = s.sink->events().front();
    EXPECT_EQ(event.what, "add");
    EXPECT_EQ(event.id, 7);
    EXPECT_EQ(event.tile.mPlacement, first.mPlacement);
    EXPECT_EQ(event.tile.mCarriedByte, 0x42);
    ASSERT_TRUE(event.tile.mEmf);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(event.tile.mEmf->bytes()), event.tile.mEmf->length()),
              "first");
  }
  s.sink->clear();

  // The same id again: replaced, both placements marked.
  EmfTile second = tileAt(0, 0, 1000, 1000, "second");
  s.content->OnAddEmfEvent(7, second);
  hx::Region both(onScreen(hx::Rect(20, 20, 100, 60)));
  both.AddRect(onScreen(hx::Rect(0, 0, 20, 10)));
  EXPECT_TRUE(s.painting.takeInvalid().equals(both));
  EXPECT_GE(s.recordingChanges(), 1u);
  ASSERT_EQ(s.content->mTiles.size(), 1u);
  EXPECT_EQ(s.content->mTiles[7].mPlacement, second.mPlacement);
  EXPECT_EQ(s.content->mTiles[7].mCarriedByte, 0);
  EXPECT_EQ(s.content->mTiles[7].mEmf.get(), second.mEmf.get());
  ASSERT_TRUE(eventually([&] { return s.sink->events().size() == 1; }));
  EXPECT_EQ(s.sink->events().front().tile.mPlacement, second.mPlacement);
}

// An erased background in a new fill colour: a redraw then marks the whole
// window, beyond any tile's placement.
const hx::Region kWholeWindow(onScreen(hx::Rect(0, 0, 208, 144)));

TEST(EmfContentEvents, AnEraseRemovesTheTileSendsItOnMarksItsPlacementAndRedraws)
{
  Shared s;
  s.content->m_eraseBackground = true;
  EmfTile small = tileAt(5000, 5000, 6000, 6000, "");
  s.content->OnAddEmfEvent(3, small);
  s.content->OnAddEmfEvent(4, small);
  ASSERT_TRUE(eventually([&] { return s.sink->events().size() == 2; }));
  s.sink->clear();
  // Same region, new fill colour: no redraw yet (only the placements the
  // interface kept for the geometry pass come again).
  s.place(hx::Region(kWindow), 0x00405060u);
  EXPECT_EQ(s.painting.takeInvalid().Subtract(hx::Region(onScreen(hx::Rect(100, 50, 120, 60)))).NumRects(), 0);
  s.recordingChanges();

  s.content->OnEraseEmfEvent(3);
  EXPECT_EQ(s.content->mTiles.count(3), 0u);
  EXPECT_EQ(s.content->mTiles.count(4), 1u);
  EXPECT_TRUE(s.painting.takeInvalid().equals(kWholeWindow)) << "redrawn";
  EXPECT_GE(s.recordingChanges(), 1u);
  ASSERT_TRUE(eventually([&] { return s.sink->events().size() == 1; }));
  EXPECT_EQ(s.sink->events().front().what, "erase");
  EXPECT_EQ(s.sink->events().front().id, 3);

  // Without the redraw, only the placement is marked.
  s.content->m_eraseBackground = false;
  s.content->OnEraseEmfEvent(4);
  EXPECT_TRUE(s.painting.takeInvalid().equals(hx::Region(onScreen(hx::Rect(100, 50, 120, 60)))));
}

TEST(EmfContentEvents, AnEraseOfAnUnknownIdLogsChangesNothingSendsNothingAndStillRedraws)
{
  Shared s;
  s.content->m_eraseBackground = true;
  EmfTile tile = tileAt(0, 0, 10000, 10000, "");
  s.content->OnAddEmfEvent(1, tile);
  ASSERT_TRUE(eventually([&] { return s.sink->events().size() == 1; }));
  s.sink->clear();
  s.place(hx::Region(kWindow), 0x00405060u);
  s.painting.takeInvalid();
  s.recordingChanges();

  LogCapture log;
  s.content->OnEraseEmfEvent(12);
  const auto lines = log.linesWith("delete non existing grafik: 12");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines.front().level, hx::LogError);
  char address[64];
  std::snprintf(address, sizeof address, ", this: $%p : ", static_cast<const void*>(s.content.get()));
  EXPECT_NE(lines.front().text.find(address), std::string::npos) << lines.front().text;
  EXPECT_NE(lines.front().text.find("P-T: $"), std::string::npos) << lines.front().text;
  EXPECT_EQ(s.content->mTiles.size(), 1u);
  EXPECT_TRUE(s.painting.takeInvalid().equals(kWholeWindow)) << "still redrawn";
  // Sent nothing: an add afterwards is the next thing the sink sees.
  s.content->OnAddEmfEvent(2, tile);
  ASSERT_TRUE(eventually([&] { return !s.sink->events().empty(); }));
  EXPECT_EQ(s.sink->events().front().what, "add");
}

TEST(EmfContentEvents, RecordEventsOnlyRequestAnExport)
{
  Shared s;
  EmfTile tile = tileAt(0, 0, 5000, 5000);
  s.content->OnAddEmfEvent(1, tile);
  ASSERT_TRUE(eventually([&] { return s.sink->events().size() == 1; }));
  s.sink->clear();
  s.painting.takeInvalid();
  s.recordingChanges();
  hx::mem::MemoryAtomList record("record", 6);
  s.content->OnPushBackEmfRecordEvent(1, record);
  EXPECT_EQ(s.recordingChanges(), 1u);
  s.content->OnRemoveEmfRecordEvent(1, 0u);
  EXPECT_EQ(s.recordingChanges(), 1u);
  EXPECT_EQ(s.painting.takeInvalid().NumRects(), 0);
  EXPECT_EQ(s.content->mTiles.size(), 1u);
  // Nothing was sent: the next erase is the sink's first event.
  s.content->OnEraseEmfEvent(1);
  ASSERT_TRUE(eventually([&] { return !s.sink->events().empty(); }));
  EXPECT_EQ(s.sink->events().front().what, "erase");
}

TEST(EmfContentEvents, ANewSubscriberGetsTheStateThenOneAddPerTileInAscendingIdOrder)
{
  RPC_Server* server = RPC_Server::Create("S", true, false, false, {},
                                          sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
  SmartPtr<EmfContent> content(new EmfContent(std::string("content")));
  content->setWorkBehaviour(sl::IS_SERVER);
  server->assignObject(content.get());
  for (int id : {5, -2, 9, 1}) {
    EmfTile tile = tileAt(id, 0, 100, 100, "tile " + std::to_string(id));
    content->OnAddEmfEvent(id, tile);
  }
  sl::testing::CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*server, peer));
  peer.clear();
  content->start(peer.getId());
  std::vector<std::string> seen;
  ASSERT_TRUE(eventually([&] {
    seen.clear();
    for (const auto& p : peer.packages())
      for (const char* what : {"\"Copy\"", "\"OnAddEmfEvent\""})
        for (std::size_t at = p.xml.find(what); at != std::string::npos; at = p.xml.find(what, at + 1))
          seen.push_back(p.xml.substr(at));
    return seen.size() >= 5;
  }));
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].rfind("\"Copy\"", 0), 0u) << "the state comes first";
  std::vector<std::string> order;
  for (std::size_t i = 1; i < seen.size(); ++i) {
    ASSERT_EQ(seen[i].rfind("\"OnAddEmfEvent\"", 0), 0u);
    const std::size_t val = seen[i].find("val=\"");
    order.push_back(seen[i].substr(val + 5, seen[i].find('"', val + 5) - val - 5));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"-2", "1", "5", "9"}));
  server->removeObject(content.get());
  RPC_Server::Destroy(server);
}

TEST(EmfContentEvents, AStateWrittenForNoSubscriberSendsNoTiles)
{
  RPC_Server* server = RPC_Server::Create("S", true, false, false, {},
                                          sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}});
  SmartPtr<EmfContent> content(new EmfContent(std::string("content")));
  content->setWorkBehaviour(sl::IS_SERVER);
  server->assignObject(content.get());
  for (int id : {3, 4}) {
    EmfTile tile = tileAt(id, 0, 100, 100, "tile " + std::to_string(id));
    content->OnAddEmfEvent(id, tile);
  }
  sl::testing::CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*server, peer));
  content->start(peer.getId());
  const auto addsSeen = [&] {
    std::vector<std::string> ids;
    for (const auto& p : peer.packages())
      for (std::size_t at = p.xml.find("\"OnAddEmfEvent\""); at != std::string::npos;
           at = p.xml.find("\"OnAddEmfEvent\"", at + 1)) {
        const std::size_t val = p.xml.find("val=\"", at);
        ids.push_back(p.xml.substr(val + 5, p.xml.find('"', val + 5) - val - 5));
      }
    return ids;
  };
  ASSERT_TRUE(eventually([&] { return addsSeen().size() == 2; }));
  peer.clear();

  // A state written into a message without a destination, e.g. for a
  // file: the tiles go to nobody, not to every subscriber.
  sl::XmlMessage message;
  ASSERT_EQ(message.getDestinationLabel(), nullptr);
  content->serialize(message);
  // A later add reaches the subscriber behind anything sent before it.
  EmfTile marker = tileAt(77, 0, 10, 10, "marker");
  content->OnAddEmfEvent(77, marker);
  ASSERT_TRUE(eventually([&] { return !addsSeen().empty(); }));
  EXPECT_EQ(addsSeen(), (std::vector<std::string>{"77"}));
  server->removeObject(content.get());
  RPC_Server::Destroy(server);
}

TEST(EmfContentEvents, RolesOfTheContent)
{
  EmfContent content;
  EXPECT_EQ(content.HasPaintingAbilities(), hx::NoError);
  EXPECT_TRUE(content.HasRecordingAbilities());
  EXPECT_EQ(content.HasServerAbilities(), hx::dl_ServiceNotSupported);
  EXPECT_EQ(content.RecordFrame(false), hx::dl_ServiceNotSupported);
  EXPECT_EQ(content.GetCacheSize(), 0u);
  hx::StatBitArray all(hx::Point(32, 1));
  EXPECT_TRUE(content.BroadcastDelta(all, &all, all));
  // The recording interface takes the geometry as given.
  hx::Region covered;
  const hx::Region window(hx::Rect(0, 0, 64, 32));
  content.UpdateRecordingRegion(hx::Point(5, 6), window, covered, window, 0x00112233u, ColorFilterUrpAdapter(), true);
  EXPECT_TRUE(content.mRecordingExport.visibleRegion().equals(window));
  EXPECT_EQ(content.mRecordingExport.position(), hx::Point(5, 6));
  EXPECT_EQ(content.mRecordingExport.fillColor(), 0x00112233u);
  EXPECT_TRUE(content.mRecordingExport.isExporting());
}

TEST(EmfContentEvents, TypeRecordsOfTheFourLayers)
{
  using Rmi = service::WindowEmfContentRMI<service::testing::EmfTestStore>;
  using Proxy = service::WindowEmfContentProxy<service::testing::EmfTestStore>;
  using Painting = service::WindowEmfContentPainting<Proxy>;
  struct Row {
    const sl::TypeInfo* type;
    const char* version;
    const char* xml;
    long bit;
    const sl::TypeInfo* parent;
  };
  const Row rows[] = {
      {Rmi::getStaticTypeInfo(), "WindowEmfContentRMI", "WindowEmfContentRMI", sl::IS_INTERFACE,
       service::WindowContentRMI::getStaticTypeInfo()},
      {Proxy::getStaticTypeInfo(), "ThisType", "WindowEmfContentProxy", sl::IS_PROXY, Rmi::getStaticTypeInfo()},
      {Painting::getStaticTypeInfo(), "ThisType", "WindowEmfContentClient", sl::IS_CLIENT,
       Proxy::getStaticTypeInfo()},
      {EmfContent::getStaticTypeInfo(), "ThisType", "WindowEmfContentClient", sl::IS_CLIENT,
       Painting::getStaticTypeInfo()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.type->GetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName), row.xml);
    EXPECT_EQ(row.type->mBaseClass, row.parent) << row.xml;
    EXPECT_NE(row.type->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT) & row.bit, 0) << row.xml;
    ASSERT_NE(row.type->mClassVersion, nullptr);
    EXPECT_EQ(row.type->mClassVersion->GetVersion(), "1.29");
  }
  const sl::TypeInfo* rmi = Rmi::getStaticTypeInfo();
  for (const char* name : {"OnAddEmfEvent", "OnEraseEmfEvent", "OnPushBackEmfRecordEvent", "OnRemoveEmfRecordEvent"}) {
    const sl::MethodInfo* method = rmi->GetMethod(name);
    ASSERT_NE(method, nullptr) << name;
    EXPECT_EQ(method->mAttributes, sl::METHOD_EVENT) << name;
  }
  EXPECT_NE(rmi->mPropertiesByName.find("m_eraseBackground"), rmi->mPropertiesByName.end());
}

}  // namespace
