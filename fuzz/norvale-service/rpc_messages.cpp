// The rpc listener's reading of outside bytes: the splitter, cut at a point
// the input chooses, and the message reader on every text it cuts.
#include "rpc/JsonSplitter.h"
#include "rpc/RpcMessage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0)
    return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t cut = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);
  nsvc::rpc::JsonSplitter splitter(4096);
  std::vector<std::string> texts;
  splitter.feed(bytes.substr(0, cut), texts);
  splitter.feed(bytes.substr(cut), texts);
  for (const auto& text : texts) {
    if (text.size() > 4096 || (text.front() != '{' && text.front() != '['))
      __builtin_trap();  // only whole objects and arrays within the bound
    if (const auto message = nsvc::rpc::readMessage(text)) {
      if (message->id.empty() || message->id.front() != '[')
        __builtin_trap();
      nsvc::rpc::splitAddress(message->method);
      nsvc::rpc::formatError(message->id, message->code);
    }
  }
  nsvc::rpc::splitAddress(bytes);
  return 0;
}
