// Bytes from a peer, cut into JSON texts: whatever the chunking, the same
// texts come out, each starting with "{" or "[" and balanced outside strings.
#include "mem/MemoryAtomList.h"
#include "transport/Channels/JSON2TransportLayerAdapter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

// The layer beneath: hands over what the fuzzer pushed.
class Feed : public sl::TransportLayer {
public:
  hx::ErrorID readAll(hx::mem::MemoryAtomList* out) override
  {
    held.pop_front(*out, held.size());
    return hx::NoError;
  }
  sl::State state() const override { return sl::CONNECTED; }
  void close(hx::ErrorID) override {}
  hx::mem::MemoryAtomList held;
};

// An independent reading of the rule: a backslash in a string escapes the
// next byte; any closer closes any opener.
bool balanced(const std::string& text)
{
  if (text.empty() || (text[0] != '{' && text[0] != '[')) return false;
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      if (--depth == 0) return i + 1 == text.size();
    }
  }
  return false;
}

std::vector<std::string> cut(const std::string& input, std::uint32_t seed)
{
  std::vector<std::string> texts;
  SmartPtr<sl::JSON2TransportLayerAdapter> adapter(sl::JSON2TransportLayerAdapter::create());
  Feed* feed = new Feed;
  adapter->append(SmartPtr<sl::TransportLayer>(feed));
  adapter->registerReceiver([&texts](hx::ErrorID, sl::JSON2TransportLayerAdapter::Text text) {
    if (text) texts.push_back(*text);
  });
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t n = input.size() - at;
    if (seed != 0) {
      seed = seed * 1103515245u + 12345u;
      n = std::min<std::size_t>(n, 1 + (seed >> 16) % 64);
    }
    feed->held.push_back(input.data() + at, static_cast<unsigned int>(n));
    adapter->onReadable();
    at += n;
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size < 2) return 0;
  const std::uint32_t seed = data[0] | (static_cast<std::uint32_t>(data[1]) << 8) | 1u;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::vector<std::string> whole = cut(input, 0);
  for (const std::string& text : whole) check(balanced(text));
  check(cut(input, seed) == whole);
  check(cut(input, seed * 7919u) == whole);
  return 0;
}
