// Peer message bodies read by a generic walk: every call, and inside it
// every value by its type name (references, arrays, structured values,
// binary values, plain values), with the rest of the input as the binary
// appendix. Nothing may crash, overrun or run away with an "arraySize".
#include "graphic/Point.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "log/FullLog.h"
#include "presentation/XmlMessage.h"
#include "time/DateTime.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using sl::Message;

void readValue(sl::XmlMessage& m, int depth);

// Members of a structured value: values while any are left at this level.
void readMembers(sl::XmlMessage& m, int depth)
{
  for (int i = 0; i < 10000 && !m.ReadTypeName().empty(); ++i) readValue(m, depth + 1);
}

void readValue(sl::XmlMessage& m, int depth)
{
  if (depth > 1100) std::abort();  // deeper than any text the parser accepts
  Message::TryReadReference ref;
  ref.mMessage = &m;
  m.StartTryReadReference(&ref);
  if (!ref.mReference.empty()) {
    m.StopTryReadReference(&ref);
    return;
  }
  const std::string type = m.ReadTypeName();
  if (type.rfind("sl:array", 0) == 0 || type.rfind("sl:dict", 0) == 0) {
    Message::ReadArray array;
    array.mMessage = &m;
    m.StartReadArray(&array);
    for (std::uint32_t i = 0; i < array.mElementCount; ++i) {
      if (array.mComplexElements) {
        readValue(m, depth + 1);
      } else {
        std::string s;
        m.ReadString(s);
      }
    }
    m.StopReadArray(&array);
  } else if (type == "sl:Point") {
    hx::Point p;
    m.ReadPoint(p);
  } else if (type == "sl:Rect") {
    hx::Rect r;
    m.ReadRect(r);
  } else if (type == "sl:Region") {
    hx::Region r;
    m.ReadRegion(r);
  } else if (type == "sl:byteArray") {
    hx::mem::MemoryAtomList bytes;
    m.ReadBinary(bytes);
  } else if (type == "xs:dateTime") {
    tm t;
    m.ReadDateTime(t);
  } else if (type == "xs:double" || type == "xs:float") {
    double d;
    m.ReadDouble(d);
  } else if (type == "xs:long") {
    unsigned long l;
    m.ReadUnsignedLong(l);
  } else if (type == "xs:int" || type == "xs:boolean" || type == "xs:string") {
    std::string s;
    m.ReadString(s);
  } else {
    Message::ReadComplexType complex;
    complex.mMessage = &m;
    m.StartReadComplexType(&complex);
    readMembers(m, depth);
    m.StopReadComplexType(&complex);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 18) return 0;
  static const bool quiet = [] {
    hx::log_detail::setLevel(-1);  // the walk's many log lines are expected
    return true;
  }();
  (void)quiet;
  // The text ends at the first zero byte; what follows is the appendix.
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t textLength = strnlen(text, size);
  const std::string body(text, textLength);
  hx::mem::MemoryAtomList appendix;
  if (textLength + 1 < size) appendix.push_back(data + textLength + 1, static_cast<unsigned>(size - textLength - 1));

  sl::XmlMessage m;
  m.Initialize(body.c_str(), appendix);
  for (int calls = 0; calls < 10000; ++calls) {
    Message::ReadCommand cmd(&m);
    m.StartReadCommand(&cmd);
    if (!cmd.mIsValid) {
      // A body without calls: walk its top level as values.
      if (calls == 0) readMembers(m, 0);
      break;
    }
    readMembers(m, 0);
  }
  return 0;
}
