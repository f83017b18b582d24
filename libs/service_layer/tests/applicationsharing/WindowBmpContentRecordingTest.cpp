// Recording of the bitmap content: every merged change, and the whole
// picture for a recorder that starts, reach the channels of the recorder's
// kind as web-format images; no other channel gets them.
#include "BmpContentTesting.h"

#include "bitmap_compression/ScreenLikeFrame.h"
#include "command_line/commandLineInterface.h"
#include "io/Path.h"
#include "presentation/RPC_Server.h"
#include "recording/flash/SWF_Movie.h"
#include "graphic/ColorFilter.h"
#include "support/RpcServerTesting.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace service::testing {

// What a recorder's sink receives: every "onSetRectsEvent" decoded.
class RectsSink : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(RectsSink)

public:
  using SlBaseClass = sl::IExternizable;
  using IExternizable::IExternizable;
  static void reflectClass(sl::ClassRecipe<RectsSink>& recipe)
  {
    recipe.method("WindowBmpContentType::onSetRectsEvent", sl::METHOD_EVENT, &RectsSink::onSetRectsEvent);
  }
  struct Image {
    hx::Region region;
    hx::mem::MemoryAtomList pngHead, pngBody, jpgHead, jpgBody;
    bool flag;
    unsigned number;
    std::string description;
  };
  void onSetRectsEvent(hx::Region& region, hx::mem::MemoryAtomList& pngHead, hx::mem::MemoryAtomList& pngBody,
                       bool flag, hx::mem::MemoryAtomList& jpgHead, hx::mem::MemoryAtomList& jpgBody,
                       unsigned int number, const std::string& description)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mImages.push_back({region, pngHead, pngBody, jpgHead, jpgBody, flag, number, description});
  }
  std::vector<Image> images()
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mImages;
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mImages.clear();
  }

private:
  std::mutex mLock;
  std::vector<Image> mImages;
};

}  // namespace service::testing

namespace {

using namespace service::bmp_processing;
using service::testing::BmpContent;
using service::testing::feed;
using service::testing::RectsSink;
using service::testing::TileSender;
using sl::RPC_Server;
using sl::testing::eventually;

constexpr int kRecordedW = 192, kRecordedH = 144;

std::vector<unsigned char> joinedBytes(const hx::mem::MemoryAtomList& a, const hx::mem::MemoryAtomList& b)
{
  std::string text = sl::testing::textOf(a) + sl::testing::textOf(b);
  return std::vector<unsigned char>(text.begin(), text.end());
}

// djpeg's reading of a JPEG: width, height and RGB pixels.
struct Decoded {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};
Decoded djpeg(const std::vector<unsigned char>& jpeg)
{
  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  const std::string in = dir + "/image.jpg", out = dir + "/image.ppm";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  Decoded decoded;
  if (std::system(("djpeg -pnm -outfile '" + out + "' '" + in + "' 2>/dev/null").c_str()) != 0) return decoded;
  std::ifstream ppm(out, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  ppm >> magic >> decoded.width >> decoded.height >> maxValue;
  ppm.get();
  decoded.rgb.resize(std::size_t(decoded.width) * decoded.height * 3);
  ppm.read(reinterpret_cast<char*>(decoded.rgb.data()), std::streamsize(decoded.rgb.size()));
  if (magic != "P6" || !ppm) decoded = Decoded();
  return decoded;
}

// A server with the content, a recorder's channel (a server whose
// channels are of the recorder's kind) holding the sink at the content's
// path, and an ordinary peer beside it.
struct Recorded {
  Recorded()
      : server(RPC_Server::Create("S", true, false, false, {},
                                  sl::ChannelAttributes{sl::CB_RPC_SERVER, RPC_Server::cChannelName, {}})),
        recorder(RPC_Server::Create("R", false, false, false, {},
                                    sl::ChannelAttributes{sl::CB_RECORDER, RPC_Server::cChannelName, {}}))
  {
    content = SmartPtr<BmpContent>(new BmpContent(std::string("content")));
    content->setWorkBehaviour(sl::IS_SERVER);
    server->assignObject(content.get());
    sink = SmartPtr<RectsSink>(new RectsSink(std::string("S/content")));
    recorder->assignObject(sink.get());
    joined = sl::testing::join(*server, peer);
  }
  ~Recorded()
  {
    server->removeObject(content.get());
    recorder->removeObject(sink.get());
    RPC_Server::Destroy(recorder);
    RPC_Server::Destroy(server);
  }
  bool connectRecorder()
  {
    return sl::testing::join(*server, *recorder) &&
           eventually([&] { return server->getConnectedClients(sl::ConnectorBehaviour(24)) > 0; });
  }
  RPC_Server* server;
  RPC_Server* recorder;
  SmartPtr<BmpContent> content;
  SmartPtr<RectsSink> sink;
  sl::testing::CapturePeer peer;
  bool joined = false;
};

hx::BitmapPtr frame() { return bmp_testing::screenLikeFrame(kRecordedW, kRecordedH); }

TEST(BmpContentRecording, EachMergedChangeSendsOneImageEventPerRectangleThatDecodesToTheChangedTiles)
{
  Recorded r;
  ASSERT_TRUE(r.joined);
  ASSERT_TRUE(r.connectRecorder());
  r.content->start(r.recorder->getId());
  ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 1; }));
  r.sink->clear();
  r.peer.clear();

  TileSender sender;
  const hx::BitmapPtr source = frame();
  feed(*r.content, sender.encode(*source, source->GetBounds()));
  ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 1; }));
  r.sink->clear();

  // One message whose tiles form three rectangles of a changed frame.
  const hx::BitmapPtr changed = [&] {
    hx::BitmapPtr b(new hx::Bitmap(kRecordedW, kRecordedH, false, false));
    for (int y = 0; y < kRecordedH; ++y)
      for (int x = 0; x < kRecordedW; ++x) b->row(y)[x] = source->row(y)[x] ^ 0x00204060u;
    return b;
  }();
  hx::Region tiles(hx::Rect(0, 0, 6, 2));
  tiles.AddRect(hx::Rect(0, 2, 2, 5));
  tiles.AddRect(hx::Rect(8, 6, 12, 9));
  hx::Rectlist rects;
  tiles.GetRegionData(rects, true, true, 0);
  ASSERT_EQ(rects.size(), 3u);
  feed(*r.content, sender.encodeTiles(*changed, tiles, 2));
  ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 3; }));
  const auto images = r.sink->images();
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& image = images[i];
    const hx::Rect& area = rects[i];
    EXPECT_TRUE(image.region.equals(hx::Region(area))) << i;
    EXPECT_FALSE(image.flag);
    EXPECT_EQ(image.number, 0u);
    EXPECT_EQ(image.jpgHead.size(), 0u);
    int dctTiles = 0, paletteTiles = 0;
    for (int ty = area.top; ty < area.bottom; ++ty)
      for (int tx = area.left; tx < area.right; ++tx) {
        if (r.content->mBitmap.getTile(tx, ty, DCT_LAYER) != nullptr) ++dctTiles;
        if (r.content->mBitmap.getTile(tx, ty, PALETTE_LAYER) != nullptr) ++paletteTiles;
      }
    if (paletteTiles != 0) {
      QImage png;
      const auto bytes = joinedBytes(image.pngHead, image.pngBody);
      ASSERT_TRUE(png.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG")) << i;
      ASSERT_EQ(png.width(), 16 * area.width());
      ASSERT_EQ(png.height(), 16 * area.height());
      // Each palette tile shows the changed frame's pixels where it is not
      // see-through.
      for (int ty = area.top; ty < area.bottom; ++ty)
        for (int tx = area.left; tx < area.right; ++tx) {
          if (r.content->mBitmap.getTile(tx, ty, PALETTE_LAYER) == nullptr ||
              r.content->mBitmap.getTile(tx, ty, DCT_LAYER) != nullptr)
            continue;
          for (int y = 16 * ty; y < 16 * ty + 16; y += 5)
            for (int x = 16 * tx; x < 16 * tx + 16; x += 5)
              EXPECT_EQ(png.pixel(x - 16 * area.left, y - 16 * area.top) & 0x00ffffffu, changed->row(y)[x] & 0x00ffffffu)
                  << "image " << i << " at " << x << "," << y;
        }
    }
    if (dctTiles != 0) {
      // The JPEG shows what the picture shows there.
      hx::Bitmap shown(kRecordedW, kRecordedH, false, 0u);
      shown.SetClipping(hx::Region(shown.GetBounds()));
      r.content->mBitmap.Paint(shown, hx::Point(), hx::ColorFilter(), 0);
      const Decoded jpeg = djpeg(joinedBytes(image.jpgHead, image.jpgBody));
      ASSERT_EQ(jpeg.width, 16 * area.width()) << i;
      ASSERT_EQ(jpeg.height, 16 * area.height()) << i;
      QImage viaQt;
      const auto bytes = joinedBytes(image.jpgHead, image.jpgBody);
      EXPECT_TRUE(viaQt.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "JPEG")) << i;
      double squared = 0;
      int samples = 0;
      for (int ty = area.top; ty < area.bottom; ++ty)
        for (int tx = area.left; tx < area.right; ++tx) {
          // Where a palette tile lies over it, the picture shows that.
          if (r.content->mBitmap.getTile(tx, ty, DCT_LAYER) == nullptr ||
              r.content->mBitmap.getTile(tx, ty, PALETTE_LAYER) != nullptr)
            continue;
          for (int y = 16 * ty; y < 16 * ty + 16; ++y)
            for (int x = 16 * tx; x < 16 * tx + 16; ++x)
              for (int c = 0; c < 3; ++c) {
                const int got = jpeg.rgb[(std::size_t(y - 16 * area.top) * jpeg.width + (x - 16 * area.left)) * 3 + c];
                const int want = (shown.row(y)[x] >> (16 - 8 * c)) & 0xff;
                squared += double(got - want) * (got - want);
                ++samples;
              }
        }
      // The same coefficients; djpeg's smoothing of the chroma differs from
      // our decoder's.
      EXPECT_GT(10 * std::log10(255.0 * 255.0 * samples / std::max(squared, 1.0)), 30.0) << i;
    }
    EXPECT_GT(paletteTiles + dctTiles, 0) << i;
  }
  // Nothing of it went to the ordinary peer.
  EXPECT_TRUE(r.peer.with("onSetRectsEvent").empty());
}

TEST(BmpContentRecording, ANewRecorderGetsTheWholePictureOnceAndAnEmptyPictureAsOneEmptyImage)
{
  {
    Recorded r;
    ASSERT_TRUE(r.connectRecorder());
    r.content->start(r.recorder->getId());
    ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 1; }));
    const auto image = r.sink->images().front();
    EXPECT_EQ(image.region.NumRects(), 0);
    EXPECT_EQ(image.pngHead.size() + image.pngBody.size() + image.jpgHead.size() + image.jpgBody.size(), 0u);
  }
  Recorded r;
  ASSERT_TRUE(r.connectRecorder());
  TileSender sender;
  const hx::BitmapPtr source = frame();
  feed(*r.content, sender.encode(*source, source->GetBounds()));
  // Before the recorder starts, merges went out to nobody (it subscribed
  // nothing yet).
  EXPECT_TRUE(r.sink->images().empty());
  r.content->start(r.recorder->getId());
  ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 1; }));
  const auto image = r.sink->images().front();
  EXPECT_TRUE(image.region.equals(hx::Region(hx::Rect(0, 0, r.content->mBitmap.size().x, r.content->mBitmap.size().y))));
  QImage png;
  const auto pngBytes = joinedBytes(image.pngHead, image.pngBody);
  ASSERT_TRUE(png.loadFromData(pngBytes.data(), static_cast<int>(pngBytes.size()), "PNG"));
  EXPECT_EQ(png.width(), 16 * r.content->mBitmap.size().x);
  const Decoded jpeg = djpeg(joinedBytes(image.jpgHead, image.jpgBody));
  EXPECT_EQ(jpeg.width, 16 * r.content->mBitmap.size().x);
}

TEST(BmpContentRecording, WithoutARecorderChannelNothingIsSent)
{
  Recorded r;
  ASSERT_TRUE(r.joined);
  r.content->start(r.peer.getId());
  TileSender sender;
  const hx::BitmapPtr source = frame();
  feed(*r.content, sender.encode(*source, source->GetBounds()));
  EXPECT_TRUE(r.peer.with("onSetRectsEvent").empty());
  EXPECT_TRUE(service::testing::samePicture(r.content->mBitmap, sender.bitmap()));
  EXPECT_EQ(r.content->mImageCounter, 0);
}

TEST(BmpContentRecording, ImageIdsAreTheCreationNumberAndACounterThatWrapsAt65536)
{
  BmpContent content;
  const std::uint32_t high = static_cast<std::uint32_t>(content.serial()) << 16;
  EXPECT_EQ(content.nextBmpDbgString("", ""), "img id: 0x" + [&] {
    char t[16];
    std::snprintf(t, sizeof t, "%x", high);
    return std::string(t);
  }());
  EXPECT_EQ(content.mImageCounter, 1);
  content.mImageCounter = 65535;
  char expected[128];
  std::snprintf(expected, sizeof expected, "img id: 0x%x, png: 'file3.png', jpg: 'file2.jpg'", high | 0xffffu);
  EXPECT_EQ(content.nextBmpDbgString("file2.jpg", "file3.png"), expected);
  std::snprintf(expected, sizeof expected, "img id: 0x%x", high);
  EXPECT_EQ(content.nextBmpDbgString("file2.jpg", ""), expected) << "the low part starts again at 0";
  const std::string longName(400, 'n');
  EXPECT_EQ(content.nextBmpDbgString(longName, longName).size(), 255u);
}

TEST(BmpContentRecording, WithDebugRecordingTheSavedFileNamesAppearInTheDescription)
{
  const std::vector<const char*> debug = {"client", "--debugRecording"};
  hx::commandLineInterface::globalInstance(nullptr, static_cast<int>(debug.size()), debug.data());
  hx::io::Path::Init();
  const std::string dir = std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp") + "/rec/";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "player.swf") << "player";
  {
    service::SWF_Movie movie;
    ASSERT_EQ(movie.start(hx::io::Path(dir + "a.swf", true), hx::io::Path(dir + "player.swf", true), "r"), hx::NoError);
    Recorded r;
    ASSERT_TRUE(r.connectRecorder());
    r.content->start(r.recorder->getId());
    ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 1; }));
    r.sink->clear();
    TileSender sender;
    const hx::BitmapPtr source = frame();
    feed(*r.content, sender.encode(*source, source->GetBounds()));
    ASSERT_TRUE(eventually([&] { return r.sink->images().size() == 1; }));
    const std::string description = r.sink->images().front().description;
    EXPECT_NE(description.find(", png: 'file"), std::string::npos) << description;
    EXPECT_NE(description.find(".png', jpg: 'file"), std::string::npos) << description;
    movie.stop();
  }
  const std::vector<const char*> plain = {"client"};
  hx::commandLineInterface::globalInstance(nullptr, static_cast<int>(plain.size()), plain.data());
}

}  // namespace
