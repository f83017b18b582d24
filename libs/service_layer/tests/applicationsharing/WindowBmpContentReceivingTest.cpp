// Receiving of the bitmap content: region messages from a sender over a
// real pair of RPC servers, the stream check, the messages a peer must not
// be able to make us act on, palette updates and the profile event.
#include "BmpContentTesting.h"

#include "LogCapture.h"
#include "bitmap_compression/ScreenLikeFrame.h"
#include "presentation/RPC_Server.h"
#include "BmpLoopbackContents.h"
#include "support/RpcServerTesting.h"
#include "support/ThreadSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <zlib.h>

namespace {

using namespace service::bmp_processing;
using norvale::testing::LogCapture;
using service::testing::BmpContent;
using service::testing::copyOf;
using service::testing::paintVideo;
using service::testing::feed;
using service::testing::RegionMessage;
using service::testing::TileSender;
using sl::RPC_Server;
using sl::testing::eventually;

constexpr int kReceivedW = 320, kReceivedH = 192;

// A page of text-like strokes on white: palette tiles only.
hx::BitmapPtr textFrame()
{
  hx::BitmapPtr b(new hx::Bitmap(kReceivedW, kReceivedH, false, 0x00ffffffu));
  for (int line = 8; line < kReceivedH - 16; line += 14)
    for (int x = 6; x < kReceivedW - 6; x += 5)
      if ((x * 7 + line) % 11 != 0) b->FillRect(hx::Rect(x, line, x + 2, line + 9 - (x % 4)), 0x00181818u);
  return b;
}

// What a content paints of its picture into a frame-sized image.
hx::BitmapPtr painted(const LayeredBitmapEx& bitmap)
{
  hx::BitmapPtr out(new hx::Bitmap(kReceivedW, kReceivedH, false, 0u));
  out->SetClipping(hx::Region(out->GetBounds()));
  bitmap.Paint(*out, hx::Point(), hx::ColorFilter(), 0);
  return out;
}

double psnr(const hx::Bitmap& a, const hx::Bitmap& b, const hx::Rect& area)
{
  double squared = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x)
      for (int c = 0; c < 3; ++c) {
        const double d = double((a.row(y)[x] >> (8 * c)) & 0xff) - double((b.row(y)[x] >> (8 * c)) & 0xff);
        squared += d * d;
      }
  if (squared == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * 3 * area.width() * area.height() / squared);
}

// The frame as JPEG at quality 40 shows it (Qt's writer, 4:2:0): the loss
// a DCT tile may have.
hx::BitmapPtr jpegQuality40(const hx::Bitmap& frame)
{
  QImage image(frame.width(), frame.height(), QImage::Format_RGB32);
  for (int y = 0; y < frame.height(); ++y) std::memcpy(image.scanLine(y), frame.row(y), 4u * frame.width());
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 40);
  QImage decoded;
  decoded.loadFromData(bytes, "JPEG");
  decoded = decoded.convertToFormat(QImage::Format_RGB32);
  hx::BitmapPtr out(new hx::Bitmap(frame.width(), frame.height(), false, false));
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      out->row(y)[x] = reinterpret_cast<const std::uint32_t*>(decoded.constScanLine(y))[x] & 0x00ffffffu;
  return out;
}

// The receiver's picture against the source: the same tiles as the sender
// holds (where the classifier quantised a tile to a palette, the tile is
// what counts); with `exact` (a page of two colours) each palette tile
// shows the source's pixels exactly; each DCT tile is
// within what JPEG at quality 40 loses (6 dB of slack: the encoders'
// tables and rounding differ).
void expectPictureOf(const BmpContent& receiver, const TileSender& sender, const hx::Bitmap& frame, bool exact)
{
  std::string difference;
  EXPECT_TRUE(service::testing::samePicture(receiver.mBitmap, sender.bitmap(), &difference)) << difference;
  const hx::BitmapPtr out = painted(receiver.mBitmap);
  const hx::BitmapPtr lossy = jpegQuality40(frame);
  int paletteTiles = 0, dctTiles = 0;
  for (int ty = 0; ty < kReceivedH / 16; ++ty)
    for (int tx = 0; tx < kReceivedW / 16; ++tx) {
      const hx::Rect tile(16 * tx, 16 * ty, 16 * tx + 16, 16 * ty + 16);
      if (receiver.mBitmap.getTile(tx, ty, DCT_LAYER) != nullptr) {
        ++dctTiles;
        EXPECT_GT(psnr(*out, frame, tile), psnr(*lossy, frame, tile) - 6.0) << "DCT tile " << tx << "," << ty;
      } else if (receiver.mBitmap.getTile(tx, ty, PALETTE_LAYER) != nullptr &&
                 sender.bitmap().getTile(tx, ty, TRUECOLOR_LAYER) == nullptr) {
        ++paletteTiles;
        if (exact) EXPECT_EQ(psnr(*out, frame, tile), 99) << "palette tile " << tx << "," << ty;
      }
    }
  EXPECT_GT(paletteTiles + dctTiles, 0);
}

// Two RPC servers joined by the channel multiplexer: the sharing peer's
// content (home) on A, the receiving content subscribed to it on B.
struct ChannelPair {
  ChannelPair()
      : a(RPC_Server::Create("A", true, false, false, {},
                             sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}})),
        b(RPC_Server::Create("B", false, false, false, {},
                             sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}}))
  {
    joined = sl::testing::join(*a, *b) && eventually([&] {
               return a->channelState(b->getId()) == sl::CONNECTOR_GRANTED &&
                      b->channelState(a->getId()) == sl::CONNECTOR_GRANTED;
             });
    home = SmartPtr<BmpContent>(new BmpContent(std::string("content")));
    home->setWorkBehaviour(sl::IS_SERVER);
    a->assignObject(home.get());
    receiver = SmartPtr<BmpContent>(new BmpContent(std::string("copy")));
    receiver->setWorkBehaviour(sl::IS_CLIENT);
    b->assignObject(receiver.get());
    subscribed = joined && receiver->subscribe(std::string("A/content"), sl::LifeCycleCfg()) == hx::NoError &&
                 eventually([&] { return home->getNumberSubscribers() == 1; });
  }
  ~ChannelPair()
  {
    a->removeObject(home.get());
    b->removeObject(receiver.get());
    RPC_Server::Destroy(b);
    RPC_Server::Destroy(a);
  }
  // Sends the message as the peer does.
  void send(const RegionMessage& m)
  {
    if (m.paletteUpdate) home->remoteInvoke(sl::AddressLabel(), &BmpContent::OnUpdatePaletteEvent, *m.paletteUpdate);
    home->remoteInvoke(sl::AddressLabel(), &BmpContent::OnSetRegionEvent, m.compressorId, m.position, m.palette,
                       m.dct, m.paletteMap, m.delta, m.dctMap, m.rawSize, m.payload);
  }
  RPC_Server* a;
  RPC_Server* b;
  bool joined = false;
  bool subscribed = false;
  SmartPtr<BmpContent> home;
  SmartPtr<BmpContent> receiver;
};

TEST(BmpContentReceiving, TextUiPhotoAndVideoLikeFramesOverTheChannelPairPaintTheSourcePicture)
{
  ChannelPair pair;
  ASSERT_TRUE(pair.subscribed);
  TileSender sender;
  const hx::BitmapPtr frames[] = {textFrame(), bmp_testing::screenLikeFrame(kReceivedW, kReceivedH)};
  for (const hx::BitmapPtr& frame : frames) {
    pair.send(sender.encode(*frame, frame->GetBounds()));
    ASSERT_TRUE(eventually([&] { return service::testing::samePicture(pair.receiver->mBitmap, sender.bitmap()); }));
    // The text page is two colours: every tile exactly the source.
    expectPictureOf(*pair.receiver, sender, *frame, frame == frames[0]);
  }
  // Video-like changes: only the changing area is sent, on the same stream.
  hx::BitmapPtr frame = copyOf(*frames[1]);
  const hx::Rect area(48, 32, 208, 128);
  for (int n = 0; n < 4; ++n) {
    paintVideo(*frame, n, area);
    pair.send(sender.encode(*frame, area));
  }
  ASSERT_TRUE(eventually([&] { return service::testing::samePicture(pair.receiver->mBitmap, sender.bitmap()); }));
  expectPictureOf(*pair.receiver, sender, *frame, false);
}

TEST(BmpContentReceiving, FramesOverTheLoopbackBinaryChannelPaintTheSourcePicture)
{
  service::testing::LoopbackServers servers(SmartPtr<sl::TypeRepository>(), "alpha", "beta");
  ASSERT_TRUE(servers.connect());
  service::testing::LoopbackContents contents(servers, "content", "copy");
  ASSERT_TRUE(contents.ready);
  const SmartPtr<BmpContent>& home = contents.home;
  const SmartPtr<BmpContent>& receiver = contents.copy;
  TileSender sender;
  const hx::BitmapPtr frames[] = {textFrame(), bmp_testing::screenLikeFrame(kReceivedW, kReceivedH)};
  for (const hx::BitmapPtr& frame : frames) {
    const RegionMessage m = sender.encode(*frame, frame->GetBounds());
    ASSERT_TRUE(hx::testsupport::runOn(servers.home.thread(), [&] {
      if (m.paletteUpdate)
        home->remoteInvoke(sl::AddressLabel(), &BmpContent::OnUpdatePaletteEvent, *m.paletteUpdate);
      home->remoteInvoke(sl::AddressLabel(), &BmpContent::OnSetRegionEvent, m.compressorId, m.position, m.palette,
                         m.dct, m.paletteMap, m.delta, m.dctMap, m.rawSize, m.payload);
    }));
    bool same = false;
    ASSERT_TRUE(eventually([&] {
      hx::testsupport::runOn(servers.client.thread(),
                             [&] { same = service::testing::samePicture(receiver->mBitmap, sender.bitmap()); });
      return same;
    }));
  }
  hx::testsupport::runOn(servers.client.thread(), [&] { expectPictureOf(*receiver, sender, *frames[1], false); });
}

TEST(BmpContentReceiving, PositionZeroReopensTheStreamAndAMismatchIsDroppedUntilTheSenderReopens)
{
  BmpContent content;
  TileSender sender;
  const hx::BitmapPtr frame = textFrame();
  RegionMessage first = sender.encode(*frame, hx::Rect(0, 0, 160, 96), 3);
  EXPECT_EQ(first.position, 0u);
  feed(content, first);
  EXPECT_TRUE(service::testing::samePicture(content.mBitmap, sender.bitmap()));

  // A message lost on the way: the next one's position is past ours.
  // Palette updates travel as events of their own and arrive.
  const auto paletteOnly = [&](RegionMessage m) {
    if (m.paletteUpdate) content.OnUpdatePaletteEvent(*m.paletteUpdate);
  };
  const hx::BitmapPtr other = bmp_testing::screenLikeFrame(kReceivedW, kReceivedH);
  paletteOnly(sender.encode(*other, hx::Rect(0, 0, 160, 96), 3));
  RegionMessage ahead = sender.encode(*frame, hx::Rect(160, 96, 320, 192), 3);
  const unsigned tilesBefore = content.GetCacheSize();
  LogCapture log;
  feed(content, ahead);
  const auto lines = log.linesWith("had an illegal compressor state, local state is: ");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, hx::LogError);
  EXPECT_NE(lines[0].text.find(", remote it is: " + std::to_string(ahead.position)), std::string::npos)
      << lines[0].text;
  EXPECT_EQ(content.GetCacheSize(), tilesBefore);
  // Later messages of that stream are dropped too.
  feed(content, sender.encode(*other, hx::Rect(160, 0, 320, 96), 3));
  EXPECT_EQ(log.linesWith("had an illegal compressor state").size(), 2u);
  EXPECT_EQ(content.GetCacheSize(), tilesBefore);

  // The sender opens its stream anew: everything goes through again.
  sender.reopen(3);
  RegionMessage fresh = sender.encode(*other, other->GetBounds(), 3);
  EXPECT_EQ(fresh.position, 0u);
  feed(content, fresh);
  EXPECT_TRUE(service::testing::samePicture(content.mBitmap, sender.bitmap()));
  EXPECT_EQ(log.linesWith("had an illegal compressor state").size(), 2u);
}

TEST(BmpContentReceiving, AnEmptyPaletteRegionChangesNoPaletteTile)
{
  BmpContent content;
  TileSender sender;
  const hx::BitmapPtr frame = bmp_testing::screenLikeFrame(kReceivedW, kReceivedH);
  feed(content, sender.encode(*frame, frame->GetBounds()));
  const int tw = kReceivedW / 16, th = kReceivedH / 16;
  ASSERT_GT(content.mBitmap.GetNumberTiles(hx::Region(hx::Rect(0, 0, tw, th)), PALETTE_LAYER, TRUECOLOR_LAYER), 0u);
  std::vector<const MicroTile*> before;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) before.push_back(content.mBitmap.getTile(x, y, PALETTE_LAYER));

  // A frame whose flat parts all changed, sent with its DCT section only.
  hx::BitmapPtr changed = copyOf(*frame);
  for (int y = 0; y < kReceivedH; ++y)
    for (int x = 0; x < kReceivedW; ++x) changed->row(y)[x] ^= 0x00102030u;
  RegionMessage m = sender.encode(*changed, changed->GetBounds(), 1, false, true);
  ASSERT_EQ(m.palette.NumRects(), 0);
  ASSERT_EQ(m.paletteMap.size(), 0u);
  ASSERT_GT(m.dct.NumRects(), 0);
  m.paletteUpdate.reset();
  feed(content, m);
  int index = 0, kept = 0;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x, ++index) {
      // A position the DCT section wrote gives up its palette tile; every
      // other keeps the one it had.
      if (content.mBitmap.getTile(x, y, DCT_LAYER) != nullptr && sender.bitmap().getTile(x, y, DCT_LAYER) != nullptr)
        continue;
      EXPECT_EQ(content.mBitmap.getTile(x, y, PALETTE_LAYER), before[index]) << x << "," << y;
      if (before[index] != nullptr) ++kept;
    }
  EXPECT_GT(kept, 0);
}

struct Refused {
  const char* what;
  const char* logged;
  void (*spoil)(RegionMessage&);
};

TEST(BmpContentReceiving, MessagesAPeerMustNotMakeUsActOnAreDroppedWithALogLine)
{
  const Refused cases[] = {
      {"id below range", "compressor id -1", [](RegionMessage& m) { m.compressorId = -1; }},
      {"id above range", "compressor id 8", [](RegionMessage& m) { m.compressorId = 8; }},
      {"oversized region", "region message",
       [](RegionMessage& m) { m.dct.AddRect(hx::Rect(0, 2040, 4, 2049)); }},
      {"negative region", "region message", [](RegionMessage& m) { m.palette.AddRect(hx::Rect(-3, 0, 2, 2)); }},
  };
  const hx::BitmapPtr frame = textFrame();
  for (const Refused& c : cases) {
    BmpContent content;
    TileSender sender;
    RegionMessage m = sender.encode(*frame, frame->GetBounds());
    c.spoil(m);
    LogCapture log;
    feed(content, m);
    EXPECT_FALSE(log.linesWith(c.logged).empty()) << c.what;
    EXPECT_EQ(content.GetCacheSize(), 0u) << c.what;
    EXPECT_EQ(content.mBitmap.size(), hx::Point()) << c.what;
    EXPECT_EQ(content.mDeltaBitmap.size(), hx::Point()) << c.what;
  }
}

TEST(BmpContentReceiving, APayloadThatInflatesPastWhatItsRegionsCarryIsDropped)
{
  BmpContent content;
  // 40 MB of zeros deflate to a few kilobytes; the region is one tile.
  std::vector<unsigned char> zeros(40u << 20, 0);
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(zeros.size())));
  z_stream zs{};
  ASSERT_EQ(deflateInit2(&zs, 1, Z_DEFLATED, 14, 7, Z_DEFAULT_STRATEGY), Z_OK);
  zs.next_in = zeros.data();
  zs.avail_in = static_cast<uInt>(zeros.size());
  zs.next_out = packed.data();
  zs.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
  const std::size_t size = packed.size() - zs.avail_out;
  deflateEnd(&zs);
  RegionMessage m;
  m.compressorId = 2;
  m.position = 0;
  m.palette = hx::Region(hx::Rect(0, 0, 1, 1));
  m.rawSize = static_cast<unsigned>(zeros.size());
  m.payload.push_back(packed.data(), static_cast<unsigned>(size));
  LogCapture log;
  feed(content, m);
  EXPECT_FALSE(log.linesWith("does not inflate within").empty());
  EXPECT_EQ(content.GetCacheSize(), 0u);

  // The content still takes a good message of another stream.
  TileSender sender;
  const hx::BitmapPtr frame = textFrame();
  feed(content, sender.encode(*frame, frame->GetBounds(), 1));
  EXPECT_TRUE(service::testing::samePicture(content.mBitmap, sender.bitmap()));
}

TEST(BmpContentReceiving, APaletteUpdateReachesBothBitmaps)
{
  ChannelPair pair;
  ASSERT_TRUE(pair.subscribed);
  PaletteUpdate update;
  update.mFirstMap[7] = 0x00123456u;
  update.mFirstMap[8] = 0x00abcdefu;
  norvale::testing::LogCapture log;
  pair.home->remoteInvoke(sl::AddressLabel(), &BmpContent::OnUpdatePaletteEvent, update);
  const BmpContent& content = *pair.receiver;
  ASSERT_TRUE(eventually([&] { return content.mBitmap.palette().size() > 8 && content.mBitmap.palette()[7] != 0; }))
      << [&] {
           std::string all;
           for (const auto& line : log.lines()) all += line.text + "\n";
           return all;
         }();
  EXPECT_EQ(content.mBitmap.palette()[7] & 0xffffffu, 0x123456u);
  EXPECT_EQ(content.mBitmap.palette()[8] & 0xffffffu, 0xabcdefu);
  EXPECT_EQ(content.mDeltaBitmap.palette(), content.mBitmap.palette());
}

TEST(BmpContentReceiving, TheProfileEventGainsOneProxyEntryUnmovedWithoutAServer)
{
  ChannelPair pair;
  ASSERT_TRUE(pair.subscribed);
  service::TimingLog log;
  log.add("sender", "grabbed");
  log.add("sender", "sent");
  const service::TimingLog translated = pair.receiver->translateFromSenderClockToSystemClock(log);
  ASSERT_EQ(translated.mEntries.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(translated.mEntries[i].mTime.seconds(), log.mEntries[i].mTime.seconds());
    EXPECT_EQ(translated.mEntries[i].mTime.milliseconds(), log.mEntries[i].mTime.milliseconds());
  }

  // Sent on by the receiver to its own subscribers with the one entry added.
  sl::testing::CapturePeer peer;
  ASSERT_TRUE(sl::testing::join(*pair.b, peer));
  pair.receiver->setRootSubscribedBy(peer.getId());
  pair.home->remoteInvoke(sl::AddressLabel(), &BmpContent::onProfileEvent, std::string("editor"),
                          std::pair<float, float>(0.25f, 0.5f), log);
  ASSERT_TRUE(eventually([&] { return !peer.with("onProfileEvent").empty(); }));
  const std::string xml = peer.with("onProfileEvent").front().xml;
  std::size_t count = 0;
  for (std::size_t at = xml.find("WindowBmpContentProxy"); at != std::string::npos;
       at = xml.find("WindowBmpContentProxy", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << xml;
  EXPECT_EQ(xml.find("WindowBmpContentPainting"), std::string::npos) << xml;
  EXPECT_NE(xml.find("grabbed"), std::string::npos) << xml;
}

}  // namespace
