// Writing and reading message bodies of the kinds the program sends most,
// against RapidXML's own parse plus print of the same text (the floor under
// any encoding built on it). Each benchmark reports the heap allocations per
// message in steady state.
#include "graphic/Rect.h"
#include "graphic/Rectlist.h"
#include "graphic/Region.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <benchmark/benchmark.h>
#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<std::uint64_t> gAllocations{0};
}  // namespace

void* operator new(std::size_t n)
{
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using hx::smart_ptr::SmartPtr;
using sl::Message;
using sl::XmlMessage;

using Writer = std::function<void(XmlMessage&)>;

void callWithThreeScalars(XmlMessage& m)
{
  sl::AddressLabel label("srv/obj", "OnChangeEvent");
  Message::WriteCommand cmd{&m};
  m.StartWriteCommand(&cmd, label);
  m.WriteSignedInt(42);
  m.WriteString("a short text");
  m.WriteBool(true);
  m.StopWriteCommand(&cmd);
}

const hx::Region& thousandRects()
{
  static const hx::Region region = [] {
    hx::Rectlist rects;
    for (int i = 0; i < 1000; ++i) rects.push_back(hx::Rect(i * 20, (i % 7) * 30, i * 20 + 10, (i % 7) * 30 + 10));
    hx::Region r;
    r.SetRectsRgn(rects);
    return r;
  }();
  return region;
}

void regionOf1000(XmlMessage& m) { m.WriteRegion(thousandRects()); }

const std::vector<std::string>& thousandStrings()
{
  static const std::vector<std::string> strings = [] {
    std::vector<std::string> v;
    for (int i = 0; i < 1000; ++i) v.push_back("string number " + std::to_string(i));
    return v;
  }();
  return strings;
}

void stringsOf1000(XmlMessage& m)
{
  Message::WriteArray array{&m};
  m.StartWriteArray(&array, false, "sl:array[xs:string]");
  for (const std::string& s : thousandStrings()) m.WriteString(s);
  m.StopWriteArray(&array);
}

const hx::mem::MemoryAtomList& oneMiB()
{
  static const hx::mem::MemoryAtomList bytes(std::string(1 << 20, 'b').data(), 1 << 20);
  return bytes;
}

void binaryOf1MiB(XmlMessage& m) { m.WriteBinary(oneMiB()); }

// Reads every value back by kind.
void readAll(XmlMessage& m, int kind)
{
  switch (kind) {
  case 0: {
    Message::ReadCommand cmd(&m);
    m.StartReadCommand(&cmd);
    int i;
    std::string s;
    bool b;
    m.ReadSignedInt(i);
    m.ReadString(s);
    m.ReadBool(b);
    benchmark::DoNotOptimize(i);
    break;
  }
  case 1: {
    hx::Region r;
    m.ReadRegion(r);
    benchmark::DoNotOptimize(r);
    break;
  }
  case 2: {
    Message::ReadArray array;
    array.mMessage = &m;
    m.StartReadArray(&array);
    std::string s;
    for (std::uint32_t i = 0; i < array.mElementCount; ++i) m.ReadString(s);
    m.StopReadArray(&array);
    break;
  }
  default: {
    hx::mem::MemoryAtomList bytes;
    m.ReadBinary(bytes);
    benchmark::DoNotOptimize(bytes);
  }
  }
}

const Writer kWriters[] = {callWithThreeScalars, regionOf1000, stringsOf1000, binaryOf1MiB};
const char* const kNames[] = {"call of three scalars", "region of 1000 rects", "1000 strings", "1 MiB binary"};

void BM_XmlMessageWriteRead(benchmark::State& state)
{
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kNames[kind]);
  XmlMessage writer, reader;
  std::uint64_t before = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    if (n == 2) before = gAllocations.load();  // steady state from the third message on
    writer.Clear();
    kWriters[kind](writer);
    SmartPtr<sl::SerialScatterGather> package = writer.GetBinaryPackage();
    reader.Initialize(*package, SmartPtr<sl::TypeRepository>());
    readAll(reader, kind);
    ++n;
  }
  if (n > 2) state.counters["allocs/msg"] = static_cast<double>(gAllocations.load() - before) / static_cast<double>(n - 2);
}
BENCHMARK(BM_XmlMessageWriteRead)->DenseRange(0, 3);

// RapidXML alone: parse the same text in place and print it again.
void BM_RapidXmlParsePrint(benchmark::State& state)
{
  const int kind = static_cast<int>(state.range(0));
  state.SetLabel(kNames[kind]);
  XmlMessage writer;
  kWriters[kind](writer);
  std::string text;
  writer.GetBinaryPackage()->mXml.peek(text);
  std::string buffer, printed;
  rapidxml::xml_document<char> doc;
  std::uint64_t before = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    if (n == 2) before = gAllocations.load();
    buffer.assign(text);
    doc.clear();
    doc.parse<rapidxml::parse_validate_closing_tags>(buffer.data());
    printed.clear();
    rapidxml::print(std::back_inserter(printed), doc, 0);
    benchmark::DoNotOptimize(printed.data());
    ++n;
  }
  if (n > 2) state.counters["allocs/msg"] = static_cast<double>(gAllocations.load() - before) / static_cast<double>(n - 2);
}
BENCHMARK(BM_RapidXmlParsePrint)->DenseRange(0, 3);

}  // namespace
