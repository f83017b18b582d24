// The window values of the shared-screen tree read from peers' message
// bodies: the colour filter, the window properties and the timing log, each
// from the same text (up to the first zero byte) with the rest of the input
// as the binary appendix. Nothing may crash or overrun; a colour filter that
// was read must write back into a form that reads back as the same filter.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/TimingLog.h"
#include "applicationsharing/WindowProperties.h"
#include "log/FullLog.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/SerializationContext.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

template <class T>
bool readInto(T& value, const hx::mem::MemoryAtomList& xml, const hx::mem::MemoryAtomList& binary)
{
  try {
    sl::asNative(value, xml, binary, {});
    return true;
  } catch (const std::exception&) {
    // A refused body; nothing else to check.
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  static const bool quiet = [] {
    hx::log_detail::setLevel(-1);  // malformed bodies are logged
    return true;
  }();
  (void)quiet;
  const char* text = reinterpret_cast<const char*>(data);
  const std::size_t textLength = strnlen(text, size);
  const hx::mem::MemoryAtomList xml(text, static_cast<unsigned>(textLength));
  hx::mem::MemoryAtomList appendix;
  if (textLength + 1 < size) appendix.push_back(data + textLength + 1, static_cast<unsigned>(size - textLength - 1));

  service::applicationsharing::ColorFilterUrpAdapter filter;
  if (readInto(filter, xml, appendix)) {
    const auto written = sl::asUrpXml(filter);
    service::applicationsharing::ColorFilterUrpAdapter back;
    if (!readInto(back, written->mXml, written->mBinary) || !back.equals(filter)) std::abort();
  }
  service::WindowProperties properties;
  if (readInto(properties, xml, appendix)) sl::asUrpXml(properties);
  service::TimingLog log;
  if (readInto(log, xml, appendix)) sl::asUrpXml(log);
  return 0;
}
