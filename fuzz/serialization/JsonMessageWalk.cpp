// Any received text given to a JSON message, then read the way decoders read
// it: a walk over every element with each kind of Read (failed reads must
// throw the message's own errors and leave the cursor), nested arrays
// entered and left, and the members the decoders look up in an object root.
// Nothing may crash, leak or report another exception.
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "time/DateTime.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using sl::JsonMessage;

template <class Read>
bool attempt(Read read)
{
  try {
    read();
    return true;
  } catch (const sl::JsonError&) {
    return false;
  }
}

// Reads every element of the current array, trying the kinds in turn; an
// array element is entered and walked. Returns the elements passed.
unsigned walk(JsonMessage& m, unsigned depth)
{
  unsigned passed = 0;
  while (m.HasUnparsedElements()) {
    std::string s;
    long l = 0;
    unsigned long ul = 0;
    double d = 0;
    bool b = false;
    hx::Point p;
    hx::Rect r;
    hx::Region region;
    std::tm t{};
    hx::time::DateTime dt;
    hx::mem::MemoryAtomList block;
    const unsigned choice = (passed + depth) % 4;
    bool read = false;
    if (choice == 0) read = attempt([&] { m.ReadPoint(p); }) || attempt([&] { m.ReadRegion(region); });
    if (choice == 1) read = attempt([&] { m.ReadRect(r); });
    if (!read) {
      JsonMessage::ReadArray scope;
      scope.mMessage = &m;
      if (attempt([&] { m.StartReadArray(&scope); })) {
        walk(m, depth + 1);
        m.StopReadArray(&scope);
        read = true;
      }
    }
    if (!read && choice == 2) read = attempt([&] { m.ReadBinary(block); });
    if (!read && choice == 3) read = attempt([&] { m.ReadDateTime(t); });
    if (!read && choice == 2) read = attempt([&] { m.ReadDateTime(dt); });
    if (!read) read = attempt([&] { m.ReadString(s); });
    if (!read) read = attempt([&] { m.ReadUnsignedLong(ul); });
    if (!read) read = attempt([&] { m.ReadSignedLong(l); });
    if (!read) read = attempt([&] { m.ReadDouble(d); });
    if (!read) read = attempt([&] { m.ReadBool(b); });
    if (!read) {
      // Only null is left, which no Read takes and the interface cannot
      // step over: a decoder gives up here.
      float f = 0;
      JsonMessage::ReadComplexType scope{&m};
      if (attempt([&] { m.ReadFloat(f); }) || attempt([&] { m.StartReadComplexType(&scope); })) std::abort();
      return passed;
    }
    ++passed;
  }
  std::string past;
  if (attempt([&] { m.ReadString(past); })) std::abort();
  return passed;
}

void lookups(JsonMessage& m)
{
  static const char* const kNames[] = {"id", "method", "params", "result", "error", "Msg", "code", ""};
  for (const char* name : kNames) {
    std::string s;
    int i = 0;
    attempt([&] { m.hasRdValue(name); });
    attempt([&] { m.ReadStringFromObj(name, s); });
    attempt([&] { m.ReadSignedIntFromObj(name, i); });
    attempt([&] { m.rdValueAsCompactString(name); });
    bool present = false;
    if (attempt([&] { present = m.hasRdValue(name); }) && present &&
        attempt([&] { m.StartReadVariantArrayFromObj(name); })) {
      walk(m, 0);
      m.StopReadVariantArrayFromObj();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  JsonMessage m;
  try {
    m.reset(text);
    JsonMessage copy(m);
    walk(m, 0);
    lookups(m);
    walk(copy, 1);
  } catch (const sl::JsonError&) {
    // Only the reads that were guarded above may throw.
    std::abort();
  }
  return 0;
}
