#include "recording/flash/AmfCodec.h"

#include "mem/MemoryAtomList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes written(const std::function<void(unsigned char*&)>& write)
{
  unsigned char buffer[64] = {};
  unsigned char* cursor = buffer;
  write(cursor);
  return Bytes(buffer, cursor);
}

Bytes listBytes(const hx::mem::MemoryAtomList& list)
{
  Bytes out(list.size());
  list.copy_front(out.data(), list.size());
  return out;
}

struct WriteCase {
  const char* what;
  std::function<void(unsigned char*&)> write;
  Bytes expected;
};

TEST(AmfCodec, WritesTheWorkedExamples)
{
  const WriteCase cases[] = {
      {"length 100016", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 100016, false); }, {0x8C, 0x9A, 0x61}},
      {"length 8", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 8, false); }, {0x11}},
      {"length 63", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 63, false); }, {0x7F}},
      {"length 64", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 64, false); }, {0x81, 0x01}},
      {"reference 8", [](unsigned char*& c) { flash::WriteAMF3ArrayLen(c, 8, true); }, {0x10}},
      {"largest U29", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x1FFFFFFF); }, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"three-byte U29", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x1FFFFF); }, {0xFF, 0xFF, 0x7F}},
      {"four-byte U29", [](unsigned char*& c) { flash::WriteAMF3_UI29_Body(c, 0x200000); }, {0x80, 0xC0, 0x80, 0x00}},
      {"fixed length 5", [](unsigned char*& c) { flash::WriteFixAMF3ArrayLen(c, 5, false); }, {0x80, 0x80, 0x0B}},
      {"fixed reference 5", [](unsigned char*& c) { flash::WriteFixAMF3ArrayLen(c, 5, true); }, {0x80, 0x80, 0x0A}},
      {"date 0", [](unsigned char*& c) { flash::WriteAMF3Date(c, 0); }, {0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"date 1000",
       [](unsigned char*& c) { flash::WriteAMF3Date(c, 1000); },
       {0x08, 0x01, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0}},
      {"AMF3 abc", [](unsigned char*& c) { flash::WriteAMF3String(c, "abc"); }, {0x06, 0x07, 'a', 'b', 'c'}},
      {"AMF0 abc", [](unsigned char*& c) { flash::WriteAMF0String(c, "abc"); }, {0x02, 0x00, 0x03, 'a', 'b', 'c'}},
      {"integer 300", [](unsigned char*& c) { flash::WriteAMF3Integer(c, 300); }, {0x04, 0x82, 0x2C}},
      {"number 1.5", [](unsigned char*& c) { flash::WriteAMF3Number(c, 1.5); }, {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
      {"AMF0 number -2",
       [](unsigned char*& c) { flash::WriteAMF0Number(c, -2.0); },
       {0x00, 0xC0, 0x00, 0, 0, 0, 0, 0, 0}},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(written(c.write), c.expected) << c.what;

  hx::mem::MemoryAtomList list;
  flash::WriteAMF3Date(list, 1000);
  EXPECT_EQ(listBytes(list), written([](unsigned char*& c) { flash::WriteAMF3Date(c, 1000); }));
}

TEST(AmfCodec, U29ReaderTakesAtMostFourBytes)
{
  const unsigned char bytes[] = {0x80, 0x80, 0x80, 0x80, 0x80};
  const unsigned char* cursor = bytes;
  std::uint32_t value = 0;
  ASSERT_TRUE(flash::ReadAMF3_UI29_Body(cursor, bytes + sizeof bytes, value));
  EXPECT_EQ(value, 0x80u);
  EXPECT_EQ(cursor - bytes, 4);

  // Every length word the writers make reads back, the fixed form included.
  for (std::uint32_t length : {0u, 5u, 63u, 64u, 100016u, 0xFFFFFu}) {
    for (bool reference : {false, true}) {
      for (auto write : {&flash::WriteAMF3ArrayLen, &flash::WriteFixAMF3ArrayLen}) {
        const Bytes b = written([&](unsigned char*& c) { write(c, length, reference); });
        const unsigned char* at = b.data();
        std::uint32_t read = 0;
        bool readReference = !reference;
        ASSERT_TRUE(flash::ReadAMF3ArrayLen(at, b.data() + b.size(), read, readReference));
        EXPECT_EQ(read, length);
        EXPECT_EQ(readReference, reference);
        EXPECT_EQ(at, b.data() + b.size());
      }
    }
  }
}

TEST(AmfCodec, ReadsValuesBackOnRawMemory)
{
  const Bytes abc = {0x06, 0x07, 'a', 'b', 'c', 0xEE};
  const unsigned char* cursor = abc.data();
  std::string s;
  ASSERT_TRUE(flash::ReadAMF3String(cursor, abc.data() + abc.size(), s));
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(cursor - abc.data(), 5);

  const Bytes all = written([](unsigned char*& c) {
    flash::WriteAMF3Integer(c, 0x1FFFFFFF);
    flash::WriteAMF3Number(c, -0.25);
    flash::WriteAMF3Date(c, 1234567890123);
    flash::WriteAMF0Number(c, 7.0);
    flash::WriteAMF0String(c, "xy");
  });
  const unsigned char* at = all.data();
  const unsigned char* end = all.data() + all.size();
  std::uint32_t integer = 0;
  double number = 0, amf0 = 0;
  std::int64_t ms = 0;
  std::string text;
  ASSERT_TRUE(flash::ReadAMF3Integer(at, end, integer));
  ASSERT_TRUE(flash::ReadAMF3Number(at, end, number));
  ASSERT_TRUE(flash::ReadAMF3Date(at, end, ms));
  ASSERT_TRUE(flash::ReadAMF0Number(at, end, amf0));
  ASSERT_TRUE(flash::ReadAMF0String(at, end, text));
  EXPECT_EQ(integer, 0x1FFFFFFFu);
  EXPECT_EQ(number, -0.25);
  EXPECT_EQ(ms, 1234567890123);
  EXPECT_EQ(amf0, 7.0);
  EXPECT_EQ(text, "xy");
  EXPECT_EQ(at, end);

  const Bytes longString = {0x0C, 0, 0, 0, 2, 'o', 'k'};
  at = longString.data();
  ASSERT_TRUE(flash::ReadAMF0LongString(at, longString.data() + longString.size(), text));
  EXPECT_EQ(text, "ok");

  // A date is truncated toward zero; one beyond the 64-bit range is refused.
  for (auto [x, expected] : {std::pair{-1.75, std::int64_t{-1}}, std::pair{2.9, std::int64_t{2}}}) {
    Bytes date = written([&](unsigned char*& c) {
      *c++ = 0x08;
      *c++ = 0x01;
      flash::WriteAMF3Number_Body(c, x);
    });
    at = date.data();
    ASSERT_TRUE(flash::ReadAMF3Date(at, date.data() + date.size(), ms));
    EXPECT_EQ(ms, expected);
  }
  const Bytes huge = written([](unsigned char*& c) {
    *c++ = 0x08;
    *c++ = 0x01;
    flash::WriteAMF3Number_Body(c, 1e300);
  });
  at = huge.data();
  EXPECT_FALSE(flash::ReadAMF3Date(at, huge.data() + huge.size(), ms));
  EXPECT_EQ(at, huge.data());
}

// Each valid value, cut at every position, is refused without a byte read
// past the cut (the sanitizer sees the buffer end at the cut), and the
// cursor stays where it was.
TEST(AmfCodec, RawReadersRefuseEveryCut)
{
  using Reader = std::function<bool(const unsigned char*&, const unsigned char*)>;
  struct CutCase {
    const char* what;
    Bytes value;
    Reader read;
  };
  hx::mem::MemoryAtomList sink;
  std::string s;
  double x = 0;
  std::int64_t ms = 0;
  std::uint32_t u = 0;
  bool r = false;
  const CutCase cases[] = {
      {"U29", {0xFF, 0xFF, 0xFF, 0xFF}, [&](auto& c, auto e) { return flash::ReadAMF3_UI29_Body(c, e, u); }},
      {"length", {0x8C, 0x9A, 0x61}, [&](auto& c, auto e) { return flash::ReadAMF3ArrayLen(c, e, u, r); }},
      {"integer", {0x04, 0x82, 0x2C}, [&](auto& c, auto e) { return flash::ReadAMF3Integer(c, e, u); }},
      {"string", {0x06, 0x07, 'a', 'b', 'c'}, [&](auto& c, auto e) { return flash::ReadAMF3String(c, e, s); }},
      {"xml to list", {0x0B, 0x05, '<', '>'}, [&](auto& c, auto e) { return flash::ReadAMF3String(sink, c, e); }},
      {"byte array", {0x0C, 0x05, 1, 2}, [&](auto& c, auto e) { return flash::ReadAMF3ByteArray(sink, c, e); }},
      {"number", {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, [&](auto& c, auto e) { return flash::ReadAMF3Number(c, e, x); }},
      {"date", {0x08, 0x01, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0}, [&](auto& c, auto e) { return flash::ReadAMF3Date(c, e, ms); }},
      {"AMF0 number", {0x00, 0x40, 0, 0, 0, 0, 0, 0, 0}, [&](auto& c, auto e) { return flash::ReadAMF0Number(c, e, x); }},
      {"AMF0 string", {0x02, 0x00, 0x02, 'o', 'k'}, [&](auto& c, auto e) { return flash::ReadAMF0String(c, e, s); }},
      {"AMF0 long string", {0x0C, 0, 0, 0, 1, 'k'}, [&](auto& c, auto e) { return flash::ReadAMF0LongString(c, e, s); }},
  };
  for (const CutCase& c : cases) {
    {
      const Bytes whole = c.value;
      const unsigned char* at = whole.data();
      EXPECT_TRUE(c.read(at, whole.data() + whole.size())) << c.what;
      EXPECT_EQ(at, whole.data() + whole.size()) << c.what;
    }
    for (std::size_t cut = 0; cut < c.value.size(); ++cut) {
      // A heap block of exactly the cut length, so that a read past it is caught.
      std::vector<unsigned char> part(c.value.begin(), c.value.begin() + static_cast<long>(cut));
      part.shrink_to_fit();
      const unsigned char* begin = part.data();
      const unsigned char* at = begin;
      sink = hx::mem::MemoryAtomList();
      EXPECT_FALSE(c.read(at, begin + cut)) << c.what << " cut at " << cut;
      EXPECT_EQ(at, begin) << c.what << " cut at " << cut;
      EXPECT_TRUE(sink.empty()) << c.what;
    }
  }

  // A wrong marker is refused as well.
  const Bytes number = {0x05, 0, 0, 0, 0, 0, 0, 0, 0};
  const unsigned char* at = number.data();
  EXPECT_FALSE(flash::ReadAMF3Date(at, number.data() + number.size(), ms));
  EXPECT_FALSE(flash::ReadAMF3String(at, number.data() + number.size(), s));
  EXPECT_EQ(at, number.data());
}

TEST(AmfCodec, ListReadersTakeValuesOffTheFront)
{
  hx::mem::MemoryAtomList list;
  EXPECT_FALSE(flash::GetAMF3Type(list).has_value());
  EXPECT_FALSE(flash::ReadAMF3Type(list).has_value());

  const Bytes stream = written([](unsigned char*& c) {
    flash::WriteAMF3Date(c, 42);
    *c++ = 0x0B;
    flash::WriteAMF3ArrayLen(c, 3, false);
    flash::WriteAMFData(c, "<a>", 3);
    *c++ = 0x0C;
    flash::WriteAMF3ArrayLen(c, 2, false);
    flash::WriteAMFData(c, "\x01\x02", 2);
    flash::WriteAMF3Number(c, 2.5);
    *c++ = 0x01;
  });
  list.push_back(stream.data(), static_cast<unsigned>(stream.size()));

  std::int64_t ms = 0;
  ASSERT_TRUE(flash::ReadAMF3Date(list, ms));
  EXPECT_EQ(ms, 42);
  EXPECT_EQ(flash::GetAMF3Type(list), std::optional<std::uint8_t>(0x0B));
  hx::mem::MemoryAtomList xml, data;
  ASSERT_TRUE(flash::ReadAMF3String(xml, list));
  EXPECT_EQ(listBytes(xml), (Bytes{'<', 'a', '>'}));
  EXPECT_FALSE(flash::ReadAMF3String(xml, list)) << "a byte array is not a string";
  ASSERT_TRUE(flash::ReadAMF3ByteArray(data, list));
  EXPECT_EQ(listBytes(data), (Bytes{1, 2}));
  double x = 0;
  ASSERT_TRUE(flash::ReadAMF3Number(list, x));
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(flash::ReadAMF3Type(list), std::optional<std::uint8_t>(0x01));
  EXPECT_TRUE(list.empty());

  const Bytes length = {0x8C, 0x9A, 0x61, 0x77};
  list.push_back(length.data(), 4);
  std::uint32_t n = 0;
  bool reference = true;
  ASSERT_TRUE(flash::ReadAMF3ArrayLen(list, n, reference));
  EXPECT_EQ(n, 100016u);
  EXPECT_FALSE(reference);
  EXPECT_EQ(list.size(), 1u);
}

TEST(AmfCodec, ListReadersRefuseEveryCut)
{
  const Bytes byteArray = {0x0C, 0x07, 'x', 'y', 'z'};
  const Bytes xml = {0x0B, 0x07, '<', 'b', '>'};
  const Bytes date = {0x08, 0x01, 0x40, 0x8F, 0x40, 0, 0, 0, 0, 0};
  const Bytes number = {0x05, 0x40, 0, 0, 0, 0, 0, 0, 0};
  using Reader = std::function<bool(hx::mem::MemoryAtomList&)>;
  hx::mem::MemoryAtomList target;
  std::int64_t ms = 0;
  double x = 0;
  const std::pair<const Bytes*, Reader> cases[] = {
      {&byteArray, [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3ByteArray(target, l); }},
      {&xml, [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3String(target, l); }},
      {&date, [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3Date(l, ms); }},
      {&number, [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3Number(l, x); }},
  };
  for (const auto& [value, read] : cases) {
    for (std::size_t cut = 0; cut < value->size(); ++cut) {
      hx::mem::MemoryAtomList list(value->data(), static_cast<unsigned>(cut));
      target = hx::mem::MemoryAtomList();
      EXPECT_FALSE(read(list)) << "cut at " << cut;
      EXPECT_EQ(list.size(), cut);
      EXPECT_TRUE(target.empty());
    }
    hx::mem::MemoryAtomList whole(value->data(), static_cast<unsigned>(value->size()));
    EXPECT_TRUE(read(whole));
    EXPECT_TRUE(whole.empty());
  }
}

}  // namespace
