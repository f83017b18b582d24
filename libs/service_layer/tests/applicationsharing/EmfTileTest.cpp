// The metafile tile's byte form against zlib and a layout written out by
// hand, its reflected form, and what it makes of a peer's bad bytes.
#include "EmfContentTesting.h"

#include "LogCapture.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using service::EmfTile;
using service::testing::textOf;
using service::testing::emfOf;
using service::testing::peerTileBytes;

std::string le16(std::int32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v)
{
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

struct Corner {
  std::int32_t xShare, yShare, xOffset, yOffset;
  std::uint32_t yAnchor, xAnchor;
};

// The inner block as the table of the wire form lays it out.
std::string innerOf(const Corner& tl, const Corner& br, unsigned char carried, unsigned char flag,
                    const std::string& metafile)
{
  std::string s;
  for (const Corner& c : {tl, br})
    s += le16(c.xShare) + le16(c.yShare) + le16(c.xOffset) + le16(c.yOffset) + le32(c.yAnchor) + le32(c.xAnchor);
  s += static_cast<char>(carried);
  s += static_cast<char>(flag);
  return s + le32(static_cast<std::uint32_t>(metafile.size())) + metafile;
}

// zlib's own inflate (window bits 14) of an encoded tile's block, which
// must end exactly at the announced size.
std::string inflateTile(const std::string& encoded)
{
  const std::uint32_t raw = static_cast<unsigned char>(encoded[0]) | static_cast<unsigned char>(encoded[1]) << 8 |
                            static_cast<unsigned char>(encoded[2]) << 16 |
                            std::uint32_t(static_cast<unsigned char>(encoded[3])) << 24;
  const std::uint32_t packed = static_cast<unsigned char>(encoded[4]) | static_cast<unsigned char>(encoded[5]) << 8 |
                               static_cast<unsigned char>(encoded[6]) << 16 |
                               std::uint32_t(static_cast<unsigned char>(encoded[7])) << 24;
  EXPECT_EQ(encoded.size(), 8u + packed);
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 14), Z_OK);
  std::string out(raw + 16, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data() + 8));
  zs.avail_in = static_cast<uInt>(encoded.size() - 8);
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_SYNC_FLUSH);
  EXPECT_EQ(rc, Z_OK) << "a sync-flushed stream without its end";
  EXPECT_EQ(zs.avail_in, 0u);
  out.resize(out.size() - zs.avail_out);
  inflateEnd(&zs);
  EXPECT_EQ(out.size(), raw);
  return out;
}

std::string encode(const EmfTile& tile)
{
  hx::mem::MemoryAtomList out;
  tile.serialize(out);
  return textOf(out);
}

hx::ErrorID decode(EmfTile& tile, const std::string& bytes)
{
  hx::mem::MemoryAtomList in(bytes.data(), static_cast<unsigned>(bytes.size()));
  return tile.deserialize(in);
}

hx::RelativeCorner cornerOf(std::int32_t xPos, std::int32_t xShare, std::int32_t xOffset, std::int32_t yPos,
                            std::int32_t yShare, std::int32_t yOffset)
{
  hx::RelativeCorner c;
  c.Set(static_cast<hx::RelativeCorner::X_Pos>(xPos), xShare, xOffset, static_cast<hx::RelativeCorner::Y_Pos>(yPos),
        yShare, yOffset);
  return c;
}

TEST(EmfTile, EncodingInflatesWithZlibToTheInnerLayout)
{
  EmfTile tile;
  tile.mPlacement.topLeft = cornerOf(0, 2500, -3, 1, 5000, 7);
  tile.mPlacement.bottomRight = cornerOf(1, -100, 40, 0, 10000, -32768);
  tile.mCarriedByte = 0xa5;
  tile.mDrawingFlag = true;
  tile.mEmf = emfOf("\x01\x00\x00\x00 an enhanced metafile");
  const std::string inner = inflateTile(encode(tile));
  EXPECT_EQ(inner, innerOf({2500, 5000, -3, 7, 1, 0}, {-100, 10000, 40, -32768, 0, 1}, 0xa5, 1,
                           "\x01\x00\x00\x00 an enhanced metafile"));

  // An empty metafile, and none at all: a count of 0 and nothing after it.
  for (const hx::EmfPtr& emf : {hx::EmfPtr(new hx::Emf), hx::EmfPtr()}) {
    EmfTile empty;
    empty.mEmf = emf;
    const std::string block = inflateTile(encode(empty));
    EXPECT_EQ(block.size(), EmfTile::kInnerHeadBytes);
    EXPECT_EQ(block, std::string(EmfTile::kInnerHeadBytes, '\0'));
  }
}

TEST(EmfTile, PartsAndOffsetsKeepTheirLow16BitsAndAnchorsAll32)
{
  struct Row {
    const char* what;
    hx::RelativeCorner in, out;
  };
  const Row rows[] = {
      {"in range", cornerOf(0, 32767, -32768, 1, -1, 100), cornerOf(0, 32767, -32768, 1, -1, 100)},
      {"just beyond", cornerOf(0, 32768, -32769, 0, 65535, 65536), cornerOf(0, -32768, 32767, 0, -1, 0)},
      {"far beyond", cornerOf(0, 0x12345678, -0x12345678, 0, 100000, -100000),
       cornerOf(0, 0x5678, -0x5678, 0, -31072, 31072)},
      {"anchors", cornerOf(0x7ffffff0, 1, 2, -5, 3, 4), cornerOf(0x7ffffff0, 1, 2, -5, 3, 4)},
  };
  for (const Row& row : rows) {
    EmfTile tile;
    tile.mPlacement.topLeft = row.in;
    tile.mPlacement.bottomRight = row.in;
    tile.mEmf = emfOf("x");
    EmfTile back;
    ASSERT_EQ(decode(back, encode(tile)), hx::NoError) << row.what;
    EXPECT_EQ(back.mPlacement.topLeft, row.out) << row.what;
    EXPECT_EQ(back.mPlacement.bottomRight, row.out) << row.what;
  }
}

TEST(EmfTile, AnyFlagByteDecodesAsTrueEncodesAsOneAndTheCarriedByteSurvives)
{
  const Corner zero{0, 0, 0, 0, 0, 0};
  for (unsigned char flag : {0, 1, 2, 0xff}) {
    EmfTile tile;
    // A tile left over from before: every field is set from the bytes.
    tile.mDrawingFlag = true;
    tile.mCarriedByte = 9;
    ASSERT_EQ(decode(tile, peerTileBytes(innerOf(zero, zero, 0xc3, flag, "emf"))), hx::NoError);
    EXPECT_EQ(tile.mDrawingFlag, flag != 0) << int(flag);
    EXPECT_EQ(tile.mCarriedByte, 0xc3);
    ASSERT_TRUE(tile.mEmf);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tile.mEmf->bytes()), tile.mEmf->length()), "emf");
    EXPECT_EQ(inflateTile(encode(tile)), innerOf(zero, zero, 0xc3, flag != 0 ? 1 : 0, "emf")) << int(flag);
  }
}

TEST(EmfTile, TheMetafileIsAlwaysANewOne)
{
  EmfTile tile;
  const hx::EmfPtr before = emfOf("old");
  tile.mEmf = before;
  const Corner zero{0, 0, 0, 0, 0, 0};
  ASSERT_EQ(decode(tile, peerTileBytes(innerOf(zero, zero, 0, 0, ""))), hx::NoError);
  ASSERT_TRUE(tile.mEmf);
  EXPECT_NE(tile.mEmf.get(), before.get());
  EXPECT_EQ(tile.mEmf->length(), 0u);
  EXPECT_EQ(before->length(), 3u);
}

TEST(EmfTile, TheReflectedFormIsOneByteArrayWrittenAfreshEachTime)
{
  EmfTile tile = service::testing::tileAt(100, 200, 9000, 9500, "metafile bytes");
  tile.mCarriedByte = 7;
  const auto first = sl::asUrpXml(tile);
  const std::string adapter = textOf(tile.mAdapter);
  const auto second = sl::asUrpXml(tile);
  EXPECT_EQ(textOf(tile.mAdapter), adapter) << "mAdapter is emptied before each encoding";
  EXPECT_EQ(textOf(first->mXml), textOf(second->mXml));
  EXPECT_EQ(textOf(first->mBinary), textOf(second->mBinary));
  std::string xml = textOf(first->mXml);
  std::size_t arrays = 0;
  for (std::size_t at = xml.find("sl:byteArray"); at != std::string::npos; at = xml.find("sl:byteArray", at + 1))
    ++arrays;
  EXPECT_EQ(arrays, 1u) << xml;

  EmfTile back;
  sl::asNative(back, first->mXml, first->mBinary, {});
  EXPECT_EQ(back.mPlacement, tile.mPlacement);
  EXPECT_EQ(back.mCarriedByte, 7);
  ASSERT_TRUE(back.mEmf);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.mEmf->bytes()), back.mEmf->length()), "metafile bytes");
  EXPECT_EQ(back.mAdapter.size(), 0u) << "decoding consumes the bytes";
}

TEST(EmfTile, TypeRecord)
{
  const sl::TypeInfo* type = EmfTile::getStaticTypeInfo();
  EXPECT_EQ(type->mTypeName, "EmfTile");
  EXPECT_EQ(type->mScope, "service");
  EXPECT_EQ(type->mBaseClass, sl::IProperty::getStaticTypeInfo());
  ASSERT_EQ(type->mProperties.size(), 1u);
  EXPECT_EQ(type->mProperties[0]->mName, "mAdapter");
  EXPECT_EQ(type->mProperties[0]->mType->mXmlName, "sl:byteArray");
  ASSERT_NE(type->mClassVersion, nullptr);
  EXPECT_EQ(type->mClassVersion->GetVersion(), "1.29");
  ASSERT_NE(type->mCreator, nullptr);
  const hx::smart_ptr::SmartPtr<sl::ISerializable> made(type->mCreator("", sl::IS_DATA, false, 0, 0));
  const auto* tile = dynamic_cast<EmfTile*>(made.get());
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->mPlacement, hx::RelativeRectRegion());
  EXPECT_FALSE(tile->mEmf);
  EXPECT_FALSE(tile->mDrawingFlag);
}

TEST(EmfTile, APeersBadBytesDecodeAsAnEmptyTile)
{
  const Corner c{10, 20, 30, 40, 0, 0};
  const std::string good = peerTileBytes(innerOf(c, c, 1, 1, "emf bytes"));
  // An inflate bomb: a small block of zeros that inflates far past what it
  // announces, and one that announces more than a tile may hold.
  const std::string zeros(1u << 20, '\0');
  const std::string bomb = peerTileBytes(zeros, EmfTile::kInnerHeadBytes + 4);
  const std::string beyondCap = peerTileBytes(zeros, EmfTile::kMaxInnerBytes + 1);
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row rows[] = {
      {"no bytes", ""},
      {"cut in the counts", good.substr(0, 5)},
      {"cut in the block", good.substr(0, good.size() - 3)},
      {"deflated count beyond the bytes", peerTileBytes(innerOf(c, c, 1, 1, "emf"), -1, 0x7fffffff)},
      {"raw count beyond the block", peerTileBytes(innerOf(c, c, 1, 1, "emf"), 200)},
      {"raw count short of the block", peerTileBytes(innerOf(c, c, 1, 1, "emf"), 40)},
      {"raw count 4 GiB", peerTileBytes(innerOf(c, c, 1, 1, "emf"), 0xffffffffL)},
      {"metafile count beyond the block", peerTileBytes(innerOf(c, c, 1, 1, "emf").substr(0, 34) + le32(1000) + "emf")},
      {"inner block shorter than its fields", peerTileBytes(std::string(20, '\1'))},
      {"not deflate data", le32(50) + le32(6) + "garbage"},
      {"inflate bomb", bomb},
      {"announces more than the cap", beyondCap},
  };
  norvale::testing::LogCapture log;
  for (const Row& row : rows) {
    EmfTile tile = service::testing::tileAt(1, 2, 3, 4);
    tile.mCarriedByte = 5;
    EXPECT_EQ(decode(tile, row.bytes), hx::sl_DataContentError) << row.what;
    EXPECT_EQ(tile.mPlacement, hx::RelativeRectRegion()) << row.what;
    EXPECT_EQ(tile.mCarriedByte, 0) << row.what;
    EXPECT_FALSE(tile.mDrawingFlag) << row.what;
    EXPECT_FALSE(tile.mEmf) << row.what << ": no metafile, so nothing draws";
  }
  // The good bytes themselves decode.
  EmfTile tile;
  ASSERT_EQ(decode(tile, good), hx::NoError);
  EXPECT_EQ(tile.mPlacement.topLeft.xShare, 10);
}

TEST(EmfTile, ATileWhoseBlockIsFramedRightLeavesTheNextTileReadable)
{
  // A refused size that its counts frame correctly takes its own bytes only.
  const Corner c{1, 2, 3, 4, 0, 0};
  std::string bytes = peerTileBytes(innerOf(c, c, 0, 0, "first"), 0xffffffffL) +
                      peerTileBytes(innerOf(c, c, 0, 0, "second"));
  hx::mem::MemoryAtomList in(bytes.data(), static_cast<unsigned>(bytes.size()));
  EmfTile first, second;
  EXPECT_EQ(first.deserialize(in), hx::sl_DataContentError);
  ASSERT_EQ(second.deserialize(in), hx::NoError);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.mEmf->bytes()), second.mEmf->length()), "second");
  EXPECT_EQ(in.size(), 0u);
}

TEST(EmfTile, ThreadsCodeTilesAtOnceEachWithItsOwnStream)
{
  // Each thread's tiles come back as they went in while others code theirs.
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        EmfTile tile = service::testing::tileAt(t, i, 100 * t, 100 * i, std::string(100 + i, char('a' + t)));
        EmfTile back;
        if (decode(back, encode(tile)) != hx::NoError || !(back.mPlacement == tile.mPlacement) ||
            back.mEmf->length() != tile.mEmf->length())
          ++failures[t];
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
