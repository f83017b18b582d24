// The client end reads output batches and process states from the remote
// process's instance, and the instance reads the requests' params from any
// process that holds its token. The first byte picks the reader, the rest
// is the text; a JSON error is the defined refusal, anything else that
// escapes, and every crash or sanitizer report, is a finding.
#include "middleware/common/RpcReceiver.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "remote_process/Output.h"
#include "remote_process/PsState.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

template <class T>
void readValue(const std::string& text)
{
  sl::JsonMessage message;
  try {
    message.reset(text);
    T value;
    value.deserialize(message);
  } catch (const sl::JsonError&) {
  }
}

void onFirstIdAndKey(const std::string&, unsigned int, const std::string&, const sl::ResultCallback&,
                     const sl::ErrorCallback&)
{
}

void onText(const std::string&, const std::string&, const sl::ResultCallback&, const sl::ErrorCallback&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0: readValue<service::Output>(text); break;
    case 1: readValue<service::PsState>(text); break;
    default: {
      static service::middleware::RpcReceiver* receiver = [] {
        auto* made = new service::middleware::RpcReceiver;
        made->registerReceiver("QProcess::subscribeOutputChannels", hx::delegate::bind(&onFirstIdAndKey));
        made->registerReceiver("QProcess::writeChannel", hx::delegate::bind(&onText));
        return made;
      }();
      receiver->invoke(data[0] % 4 == 2 ? "QProcess::subscribeOutputChannels" : "QProcess::writeChannel", "fuzz",
                       text, [](const std::string&) {}, [](hx::ErrorID) {});
    }
  }
  return 0;
}
