#include "LayeredTesting.h"
#include "LogCapture.h"
#include "bitmap_compression/LayeredBitmapEx.h"
#include "graphic/BitArray.h"
#include "graphic/Region.h"
#include "graphic/StatBitArray.h"

#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace bmp_testing;
using Bytes = std::vector<unsigned char>;

std::uint32_t bigEndian(const unsigned char* p)
{
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a PNG body (or of a whole file after its signature), read
// here without the program's PNG classes.
std::vector<std::pair<std::string, Bytes>> chunksOf(const Bytes& bytes, std::size_t from)
{
  std::vector<std::pair<std::string, Bytes>> chunks;
  while (from + 12 <= bytes.size()) {
    const std::uint32_t length = bigEndian(&bytes[from]);
    const std::string type(reinterpret_cast<const char*>(&bytes[from + 4]), 4);
    chunks.emplace_back(type, Bytes(bytes.begin() + from + 8, bytes.begin() + from + 8 + length));
    from += 12 + length;
  }
  return chunks;
}

// Plain zlib inflate of the image data, with the 14-bit window they are
// written with.
Bytes inflated(const Bytes& data)
{
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 14), Z_OK);
  Bytes out(1 << 20);
  zs.next_in = const_cast<unsigned char*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

struct Png {
  Bytes head, body;
};

Png paletteImage(const LayeredBitmapEx& bitmap, const hx::Rect& rect, const hx::BitArray* mask)
{
  hx::mem::MemoryAtomList head, body;
  bitmap.serialize_web_format(head, body, PALETTE_LAYER, rect, mask);
  return {bytesOf(head), bytesOf(body)};
}

TEST(WebTileFormat, PalettePngMarksEmptyAndUnselectedPositions)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(2, 1));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, twoColours(4, 5, table));
  hx::BitArray first;
  first.Resize(hx::Point(2, 1));
  first.Set(0, 0);
  struct Case {
    const hx::BitArray* mask;
    unsigned char right;
    Bytes entry;
  } cases[] = {{nullptr, 253, {0xFF, 0x55, 0xFF}}, {&first, 254, {0xFF, 0x56, 0xFF}}};
  for (const Case& c : cases) {
    const Png png = paletteImage(bitmap, hx::Rect(0, 0, 2, 1), c.mask);
    ASSERT_EQ(png.head.size(), 33u);
    const auto head = chunksOf(png.head, 8);
    ASSERT_EQ(head.size(), 1u);
    EXPECT_EQ(head[0].first, "IHDR");
    EXPECT_EQ(head[0].second, (Bytes{0, 0, 0, 32, 0, 0, 0, 16, 8, 3, 0, 0, 0}));
    const auto body = chunksOf(png.body, 0);
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0].first, "PLTE");
    EXPECT_EQ(body[1].first, "IDAT");
    EXPECT_EQ(body[2].first, "IEND");
    ASSERT_EQ(body[0].second.size(), 255u * 3);
    EXPECT_EQ(Bytes(body[0].second.begin() + 3 * c.right, body[0].second.begin() + 3 * c.right + 3), c.entry);
    EXPECT_EQ(body[0].second[3 * 4 + 2], table[4] & 0xff);
    const Bytes raw = inflated(body[1].second);
    ASSERT_EQ(raw.size(), 16u * 33);
    for (int row = 0; row < 16; ++row) {
      EXPECT_EQ(raw[33 * row], 0);
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(raw[33 * row + 1 + x], x < 8 ? 4 : x < 16 ? 5 : c.right) << row << "," << x;
    }
  }
}

TEST(WebTileFormat, EmptyRectanglesAndRgbImagesWithoutTiles)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(2, 2));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, singleColour(1, table));
  const Png empty = paletteImage(bitmap, hx::Rect(1, 1, 1, 1), nullptr);
  EXPECT_EQ(chunksOf(empty.head, 8)[0].second, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 8, 3, 0, 0, 0}));
  EXPECT_TRUE(inflated(chunksOf(empty.body, 0)[1].second).empty());

  bitmap.PreserveWorkSize(hx::Point(2, 2), TRUECOLOR_LAYER);
  hx::mem::MemoryAtomList head, body;
  EXPECT_EQ(bitmap.serializeTrueColorLayerAsPng(head, body, hx::Rect(0, 0, 2, 1), nullptr, nullptr, nullptr), 0u);
  const auto chunks = chunksOf(bytesOf(body), 0);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].first, "IDAT");
  const Bytes raw = inflated(chunks[0].second);
  ASSERT_EQ(raw.size(), 16u * (1 + 32 * 3));
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::size_t inRow = i % 97;
    if (inRow == 0) continue;
    ASSERT_EQ(raw[i], (Bytes{0xFF, 0x55, 0xFF})[(inRow - 1) % 3]) << i;
  }

  // Absent layers and the reference layer write nothing.
  LayeredBitmapEx none(hx::Point(1, 1));
  hx::mem::MemoryAtomList h, b;
  for (const LAYER layer : {PALETTE_LAYER, TRUECOLOR_LAYER, DCT_LAYER, REFERENCE_LAYER, LAYER_COUNT})
    none.serialize_web_format(h, b, layer, hx::Rect(0, 0, 1, 1), nullptr);
  EXPECT_TRUE(h.empty());
  EXPECT_TRUE(b.empty());
}

TEST(WebTileFormat, HeadAndBodyAreOnePngThatPngcheckAndQImageRead)
{
  const std::vector<unsigned> table = colourTable();
  LayeredBitmapEx bitmap(hx::Point(3, 2));
  bitmap.SetTile(hx::Point(0, 0), PALETTE_LAYER, twoColours(4, kSeeThroughIndex, table));
  bitmap.SetTile(hx::Point(2, 1), PALETTE_LAYER, singleColour(9, table));
  bitmap.SetTile(hx::Point(1, 0), TRUECOLOR_LAYER, gradient(0x00102030u));
  hx::StatBitArray sent(hx::Point(3, 2));
  struct Image {
    bool palette;
    Png png;
  } images[2];
  for (int k = 0; k < 2; ++k) {
    hx::mem::MemoryAtomList head, body;
    images[k].palette = k == 0;
    const unsigned rows =
        k == 0 ? bitmap.serializePaletteLayerAsPng(head, body, hx::Rect(0, 0, 3, 2), nullptr, nullptr, &sent)
               : bitmap.serializeTrueColorLayerAsPng(head, body, hx::Rect(0, 0, 3, 2), nullptr, nullptr, nullptr);
    EXPECT_EQ(rows, k == 0 ? 32u : 16u);
    images[k].png = {bytesOf(head), bytesOf(body)};
  }
  EXPECT_EQ(sent.sumSetPositions(), 6u);

  const std::string dir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp";
  for (const Image& image : images) {
    Bytes file = image.png.head;
    file.insert(file.end(), image.png.body.begin(), image.png.body.end());
    const std::string path = dir + (image.palette ? "/palette.png" : "/rgb.png");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    EXPECT_EQ(std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()), 0) << path;

    QImage loaded;
    ASSERT_TRUE(loaded.loadFromData(file.data(), static_cast<int>(file.size()), "PNG"));
    ASSERT_EQ(loaded.width(), 48);
    ASSERT_EQ(loaded.height(), 32);
    const auto at = [&](int x, int y) { return static_cast<std::uint32_t>(loaded.pixel(x, y)) & 0x00ffffffu; };
    if (image.palette) {
      EXPECT_EQ(at(3, 3), table[4]);
      EXPECT_EQ(at(12, 3), TRANSPARENT_STAMP);
      EXPECT_EQ(at(20, 5), TRANSPARENT_STAMP);
      EXPECT_EQ(at(40, 20), table[9]);
    } else {
      EXPECT_EQ(at(3, 3), TRANSPARENT_STAMP);
      EXPECT_EQ(at(16 + 5, 2), 0x00102030u + 5 + 16 * 2);
      EXPECT_EQ(at(40, 20), TRANSPARENT_STAMP);
    }
  }
}

TEST(WebTileFormat, TrueColourPngReadsBackOnlyWhenItFitsTheRectangle)
{
  LayeredBitmapEx sender(hx::Point(2, 2));
  sender.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, gradient(0x00400000u));
  sender.SetTile(hx::Point(1, 1), TRUECOLOR_LAYER, gradient(0x00004000u));
  hx::mem::MemoryAtomList head, body;
  sender.serializeTrueColorLayerAsPng(head, body, hx::Rect(0, 0, 2, 2), nullptr, nullptr, nullptr);
  const Bytes png = [&] {
    Bytes all = bytesOf(head);
    const Bytes rest = bytesOf(body);
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }();

  LayeredBitmapEx receiver;
  hx::BitArray changed;
  hx::mem::MemoryAtomList source(png.data(), static_cast<unsigned>(png.size()));
  receiver.deserializeTrueColorLayerFromPng(hx::Rect(0, 0, 2, 2), source, changed);
  const auto* tile = static_cast<const TrueColorTile*>(receiver.getTile(1, 1, TRUECOLOR_LAYER));
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->pixel(3, 2), 0x00004000u + 3 + 32);
  EXPECT_EQ(static_cast<const TrueColorTile*>(receiver.getTile(0, 1, TRUECOLOR_LAYER))->pixel(0, 0), TRANSPARENT_STAMP);

  norvale::testing::LogCapture log;
  LayeredBitmapEx other;
  for (const hx::Rect& wrong : {hx::Rect(0, 0, 1, 2), hx::Rect(0, 0, 3, 2)}) {
    hx::mem::MemoryAtomList again(png.data(), static_cast<unsigned>(png.size()));
    other.deserializeTrueColorLayerFromPng(wrong, again, changed);
  }
  const Png palette = paletteImage(sender, hx::Rect(0, 0, 2, 2), nullptr);
  EXPECT_TRUE(palette.head.empty());  // no palette layer: nothing written
  EXPECT_FALSE(other.hasLayer(TRUECOLOR_LAYER));
  EXPECT_EQ(log.linesWith("problem in decoding png image!").size(), 2u);
}

TEST(WebTileFormat, TheWebReaderTakesTheDctLayerOnlyThroughTheBinaryReader)
{
  LayeredBitmapEx sender(hx::Point(1, 1));
  sender.SetTile(hx::Point(0, 0), DCT_LAYER, coefficients(4));
  sender.SetTile(hx::Point(0, 0), TRUECOLOR_LAYER, flat(1));
  const hx::Region region(hx::Rect(0, 0, 1, 1));
  LayeredBitmapEx receiver;
  hx::BitArray changed;
  for (const LAYER layer : {TRUECOLOR_LAYER, DCT_LAYER}) {
    hx::mem::MemoryAtomList map, payload;
    sender.serialize_nrv8_format(map, payload, layer, region, nullptr, false, nullptr, nullptr);
    receiver.deserialize_web_format(layer, region, false, map, payload, changed);
  }
  EXPECT_TRUE(receiver.equals(sender, DCT_LAYER, REFERENCE_LAYER));
  EXPECT_FALSE(receiver.hasLayer(TRUECOLOR_LAYER));
}

}  // namespace
