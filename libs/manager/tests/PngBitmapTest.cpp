#include "graphic/PngBitmap.h"

#include "graphic/IDAT.h"
#include "graphic/IEND.h"
#include "graphic/IHDR.h"
#include "graphic/PLTE.h"
#include "graphic/tRNS.h"

#include "BufferTesting.h"
#include "PngTesting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <typeinfo>
#include <string>
#include <vector>

namespace {

using hx::IDAT;
using hx::IHDR;
using hx::PLTE;
using hx::PngBitmap;
using hx::PngChunk;
using hx::mem::MemoryAtomList;

using pngtest::big32;
using pngtest::chunk;
using pngtest::ihdrData;
using pngtest::kSignature;
using pngtest::zlibOf;

using norvale::testing::bytesOf;

PngBitmap parse(const std::string& stream, unsigned* left = nullptr)
{
  MemoryAtomList in(stream.data(), unsigned(stream.size()));
  PngBitmap png;
  png.deserialize(in);
  if (left) *left = in.size();
  return png;
}

// Decodes every row of a parsed image.
hx::ErrorID decode(const PngBitmap& png, std::vector<unsigned>& pixels)
{
  const auto header = png.find<IHDR>("IHDR");
  const auto image = png.find<IDAT>("IDAT");
  const auto palette = png.find<PLTE>("PLTE");
  if (!header || !image) return hx::hx_WrongFormat;
  pixels.assign(std::size_t(header->width) * header->height, 0u);
  auto at = image->image().begin();
  for (std::uint32_t y = 0; y < header->height; ++y)
    if (const auto rc = image->readScanline(pixels.data() + y * header->width, at, header.get(), palette.get()))
      return rc;
  return hx::NoError;
}

std::string truecolourStream(std::uint32_t w, std::uint32_t h, const std::string& raw, const std::string& extra = "")
{
  return kSignature + chunk("IHDR", ihdrData(w, h, 8, 2)) + extra + chunk("IDAT", zlibOf(raw)) + chunk("IEND", "");
}

TEST(PngBitmap, OnePixelTrueColourFile)
{
  SmartPtr<IHDR> header(new IHDR());
  header->width = 1;
  header->height = 1;
  header->depth = 8;
  header->colortype = hx::PNG_TRUECOLOR;
  SmartPtr<IDAT> image(new IDAT());
  image->image().push_back("\x00\x12\x34\x56", 4);
  PngBitmap png(true, true);
  png.m_chunks = {header, image};
  MemoryAtomList out;
  png.serialize(out);
  const std::string bytes = bytesOf(out);
  ASSERT_GT(bytes.size(), 8u + 25 + 12 + 12);
  EXPECT_EQ(bytes.substr(0, 8), kSignature);
  EXPECT_EQ(bytes.substr(8, 25), chunk("IHDR", ihdrData(1, 1, 8, 2)));
  const std::uint32_t idatLength = (std::uint8_t(bytes[33]) << 24) | (std::uint8_t(bytes[34]) << 16) |
                                   (std::uint8_t(bytes[35]) << 8) | std::uint8_t(bytes[36]);
  EXPECT_EQ(bytes.substr(37, 4), "IDAT");
  ASSERT_EQ(bytes.size(), 8u + 25 + 12 + idatLength + 12);  // exactly one IDAT
  // The data are one zlib stream of the raw row, window bits 14.
  const std::string z = bytes.substr(41, idatLength);
  EXPECT_EQ(std::uint8_t(z[0]), 0x68);  // CM 8, CINFO 6 (2^14)
  uLongf n = 16;
  std::string raw(16, '\0');
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &n, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size())),
            Z_OK);
  EXPECT_EQ(raw.substr(0, n), std::string("\x00\x12\x34\x56", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 12), std::string("\x00\x00\x00\x00IEND\xAE\x42\x60\x82", 12));
  EXPECT_EQ(bytes.substr(41 + idatLength, 4), chunk("IDAT", z).substr(8 + z.size()));  // its CRC
  // An independent decoder agrees.
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()), "PNG"));
  EXPECT_EQ(decoded.pixel(0, 0) & 0x00FFFFFFu, 0x00123456u);
}

TEST(PngBitmap, SplitImageDataBecomesOneIDAT)
{
  std::string raw;
  for (int y = 0; y < 4; ++y) {
    raw += '\0';
    for (int x = 0; x < 3; ++x) raw += std::string{char(x * 40), char(y * 50), char(x + y)};
  }
  const std::string z = zlibOf(raw);
  const std::string stream = kSignature + chunk("IHDR", ihdrData(3, 4, 8, 2)) + chunk("IDAT", z.substr(0, 7)) +
                             chunk("IDAT", z.substr(7, 5)) + chunk("IDAT", z.substr(12)) + chunk("IEND", "");
  const PngBitmap png = parse(stream);
  EXPECT_EQ(png.m_error, hx::NoError);
  int idats = 0;
  for (const auto& c : png.m_chunks) idats += c->isType("IDAT");
  EXPECT_EQ(idats, 1);
  EXPECT_EQ(png.m_chunks.size(), 3u);  // IHDR, IDAT and the IEND that ended reading
  const auto image = png.find<IDAT>("IDAT");
  EXPECT_FALSE(image->isCompressed());
  EXPECT_EQ(bytesOf(image->image()), raw);
  std::vector<unsigned> pixels;
  ASSERT_EQ(decode(png, pixels), hx::NoError);
  EXPECT_EQ(pixels[2 + 3 * 3], (80u << 16) | (150u << 8) | 5u);
}

TEST(PngBitmap, CrcErrorEndsReading)
{
  const std::string z = zlibOf(std::string(7, '\0'));
  std::string second = chunk("IDAT", z.substr(4));
  second[second.size() - 1] ^= 1;
  const std::string stream = kSignature + chunk("IHDR", ihdrData(2, 1, 8, 2)) + chunk("IDAT", z.substr(0, 4)) +
                             second + chunk("tEXt", "after") + chunk("IEND", "");
  const PngBitmap png = parse(stream);
  EXPECT_EQ(png.m_error, hx::dl_ContentMismatch);
  EXPECT_FALSE(png.find("tEXt"));
  // A bad CRC on the header is reported too.
  std::string badHeader = chunk("IHDR", ihdrData(2, 1, 8, 2));
  badHeader[10] ^= 0x40;
  EXPECT_EQ(parse(kSignature + badHeader + chunk("IEND", "")).m_error, hx::dl_ContentMismatch);
}

TEST(PngBitmap, UnknownChunksAreKeptAndWrittenBack)
{
  const std::string text = chunk("tEXt", std::string("Comment\0hello", 13));
  const std::string phys = chunk("pHYs", std::string("\x00\x00\x0b\x13\x00\x00\x0b\x13\x01", 9));
  const std::string plte = chunk("PLTE", "\x01\x02\x03\x04\x05\x06");
  const std::string trns = chunk("tRNS", "\x00\x07");
  const std::string stream = kSignature + chunk("IHDR", ihdrData(1, 1, 8, 3)) + plte + trns + text + phys +
                             chunk("IDAT", zlibOf(std::string("\x00\x01", 2))) + chunk("IEND", "");
  PngBitmap png = parse(stream);
  ASSERT_EQ(png.m_error, hx::NoError);
  const auto kept = png.find("tEXt");
  ASSERT_TRUE(kept);
  EXPECT_EQ(typeid(*kept), typeid(PngChunk));
  EXPECT_EQ(bytesOf(kept->m_data), std::string("Comment\0hello", 13));
  // Written back: the same chunks, the image data deflated anew.
  png.m_writeSignature = true;
  MemoryAtomList out;
  png.serialize(out);
  const std::string again = bytesOf(out);
  EXPECT_NE(again.find(text), std::string::npos);
  EXPECT_NE(again.find(phys), std::string::npos);
  EXPECT_NE(again.find(plte), std::string::npos);
  EXPECT_NE(again.find(trns), std::string::npos);
  const PngBitmap reread = parse(again);
  EXPECT_EQ(reread.m_error, hx::NoError);
  EXPECT_EQ(reread.m_chunks.size(), png.m_chunks.size());
  EXPECT_TRUE(reread.find<IDAT>("IDAT")->equals(*png.find<IDAT>("IDAT")));
  std::vector<unsigned> pixels;
  ASSERT_EQ(decode(reread, pixels), hx::NoError);
  EXPECT_EQ(pixels[0], 0x00040506u);
}

TEST(PngBitmap, ReadingStopsAtIEND)
{
  unsigned left = 0;
  const std::string stream = truecolourStream(1, 1, std::string("\x00\x01\x02\x03", 4)) + "trailing garbage";
  const PngBitmap png = parse(stream, &left);
  EXPECT_EQ(png.m_error, hx::NoError);
  EXPECT_EQ(left, 16u);
  EXPECT_TRUE(png.m_chunks.back()->isType("IEND"));
}

TEST(PngBitmap, PaletteAndTransparencyLengths)
{
  const struct {
    std::string data;
    hx::ErrorID error;
    unsigned count;
  } palettes[] = {{std::string(6, '\x01'), hx::NoError, 2},
                  {std::string(7, '\x01'), hx::hx_WrongFormat, 0},
                  {std::string(768, '\x02'), hx::NoError, 256},
                  {std::string(771, '\x02'), hx::hx_WrongFormat, 0}};
  for (const auto& p : palettes) {
    MemoryAtomList in(chunk("PLTE", p.data).data(), unsigned(p.data.size() + 12));
    PLTE plte;
    plte.deserialize(in);
    EXPECT_EQ(plte.m_error, p.error) << p.data.size();
    EXPECT_EQ(plte.count, p.count);
  }
  const std::string trnsStream = chunk("tRNS", "\x10\x20\x30\x40\x50");
  MemoryAtomList in(trnsStream.data(), unsigned(trnsStream.size()));
  hx::tRNS trns;
  trns.deserialize(in);
  EXPECT_EQ(trns.m_error, hx::NoError);
  EXPECT_EQ(trns.count, 5u);
  EXPECT_EQ(trns.alpha[4], 0x50);
  const std::string tooLong = chunk("tRNS", std::string(257, '\0'));
  MemoryAtomList in2(tooLong.data(), unsigned(tooLong.size()));
  trns.deserialize(in2);
  EXPECT_EQ(trns.m_error, hx::hx_WrongFormat);
  // A true-colour transparent colour comes back byte for byte.
  const std::string colour = ihdrData(1, 1, 8, 2);
  const PngBitmap png =
      parse(kSignature + chunk("IHDR", colour) + chunk("tRNS", std::string("\x00\x11\x00\x22\x00\x33", 6)) +
            chunk("IDAT", zlibOf(std::string(4, '\0'))) + chunk("IEND", ""));
  const auto t = png.find<hx::tRNS>("tRNS");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->transparent.value, 0x00112233u);
  MemoryAtomList out;
  t->serialize(out);
  EXPECT_EQ(bytesOf(out), chunk("tRNS", std::string("\x00\x11\x00\x22\x00\x33", 6)));
}

TEST(PngBitmap, RowsThatAreNotRead)
{
  const std::string rgbRow("\x00\x01\x02\x03", 4);
  const struct {
    std::string stream;
    hx::ErrorID rc;
  } cases[] = {
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2)) + chunk("IDAT", zlibOf(std::string("\x01\x01\x02\x03", 4))),
       hx::hx_NotSupportedFormat},  // Sub filter
      {kSignature + chunk("IHDR", ihdrData(1, 1, 16, 2)) + chunk("IDAT", zlibOf(std::string(7, '\0'))),
       hx::hx_NotSupportedFormat},  // 16 bits
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 6)) + chunk("IDAT", zlibOf(std::string(5, '\0'))),
       hx::hx_NotSupportedFormat},  // RGBA
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 0)) + chunk("IDAT", zlibOf(std::string(2, '\0'))),
       hx::hx_NotSupportedFormat},  // greyscale
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 3)) + chunk("IDAT", zlibOf(std::string(2, '\0'))),
       hx::hx_WrongFormat},  // indexed without palette
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2, 1)) + chunk("IDAT", zlibOf(rgbRow)),
       hx::hx_NotSupportedFormat},  // interlaced
      {kSignature + chunk("IHDR", ihdrData(1, 2, 8, 2)) + chunk("IDAT", zlibOf(rgbRow)),
       hx::hx_WrongFormat},  // the second row is missing
      {kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2)) + chunk("IDAT", zlibOf(rgbRow)), hx::NoError},
  };
  for (const auto& c : cases) {
    const PngBitmap png = parse(c.stream + chunk("IEND", ""));
    ASSERT_EQ(png.m_error, hx::NoError);
    std::vector<unsigned> pixels;
    EXPECT_EQ(decode(png, pixels), c.rc);
  }
}

TEST(PngBitmap, ScanLineSizes)
{
  EXPECT_EQ(IDAT::getScanLineSize(3, hx::PNG_TRUECOLOR, 8), 10u);
  EXPECT_EQ(IDAT::getScanLineSize(5, hx::PNG_INDEXED, 8), 6u);
  EXPECT_EQ(IDAT::getScanLineSize(5, hx::PNG_TRUECOLOR_ALPHA, 16), 41u);
  EXPECT_EQ(IDAT::getScanLineSize(9, hx::PNG_GREYSCALE, 1), 3u);
  EXPECT_EQ(IDAT::getScanLineSize(9, hx::PNG_COLORTYPE(5), 8), 1u);
}

TEST(PngBitmap, TruncatedStreamsAreErrors)
{
  const std::string full = truecolourStream(2, 2, std::string(14, '\x05'), chunk("tEXt", "abc"));
  for (std::size_t n = 0; n < full.size(); ++n) {
    unsigned left = 99;
    const PngBitmap png = parse(full.substr(0, n), &left);
    EXPECT_EQ(left, 0u);
    // Cut inside the signature or a chunk; a cut right after a whole chunk
    // leaves a stream that simply ends, and an IEND ends reading once its
    // type is read.
    const std::size_t iend = full.size() - 12;
    const bool complete = n == 8 || n == 33 || n == 48 || n == iend || n >= iend + 8;
    if (!complete) {
      EXPECT_EQ(png.m_error, hx::hx_WrongFormat) << n;
    } else {
      EXPECT_EQ(png.m_error, hx::NoError) << n;
    }
  }
  // A header chunk shorter than 13 bytes.
  const PngBitmap shortHeader = parse(kSignature + chunk("IHDR", std::string(12, '\x01')) + chunk("IEND", ""));
  EXPECT_EQ(shortHeader.m_error, hx::hx_WrongFormat);
  // A length beyond the data.
  const PngBitmap longChunk = parse(kSignature + big32(0xFFFFFFF0u) + "IDAT" + "abc");
  EXPECT_EQ(longChunk.m_error, hx::hx_WrongFormat);
}

TEST(PngBitmap, ImageDataInflateNoFurtherThanAnnounced)
{
  // 1 MiB of zeros where the header announces one row of 4 bytes.
  const std::string stream = kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2)) +
                             chunk("IDAT", zlibOf(std::string(1 << 20, '\0'))) + chunk("IEND", "");
  const PngBitmap png = parse(stream);
  EXPECT_EQ(png.m_error, hx::NoError);
  EXPECT_EQ(png.find<IDAT>("IDAT")->image().size(), 4u);
  // Data that are no zlib stream.
  const PngBitmap broken = parse(kSignature + chunk("IHDR", ihdrData(1, 1, 8, 2)) + chunk("IDAT", "not zlib") +
                                 chunk("IEND", ""));
  EXPECT_EQ(broken.m_error, hx::dl_CompressionError);
}

TEST(PngBitmap, ChunkText)
{
  const PngBitmap png = parse(truecolourStream(3, 4, std::string(40, '\0')));
  std::ostringstream os;
  os << *png.find("IHDR");
  const std::string crc = chunk("IHDR", ihdrData(3, 4, 8, 2)).substr(21);
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x",
                (std::uint8_t(crc[0]) << 24) | (std::uint8_t(crc[1]) << 16) | (std::uint8_t(crc[2]) << 8) |
                    std::uint8_t(crc[3]));
  EXPECT_EQ(os.str(), std::string("chunk: IHDR, len: 13, crc: 0x") + hex +
                          ", width: 3, height: 4, depth: 8, colortype: 2, compM: 0, filter: 0, interlace: 0");
  os.str("");
  os << *png.find("IEND") << ' ' << 255;
  EXPECT_EQ(os.str(), "chunk: IEND, len: 0, crc: 0xae426082 255");  // back to decimal
}

TEST(PngBitmap, Equality)
{
  const std::string a = truecolourStream(1, 1, std::string("\x00\x01\x02\x03", 4));
  const std::string b = truecolourStream(1, 1, std::string("\x00\x01\x02\x04", 4));
  EXPECT_TRUE(parse(a).equals(parse(a)));
  EXPECT_FALSE(parse(a).equals(parse(b)));  // the image data differ
  EXPECT_FALSE(parse(a).equals(parse(truecolourStream(1, 1, std::string("\x00\x01\x02\x03", 4), chunk("tEXt", "x")))));
}

}  // namespace
