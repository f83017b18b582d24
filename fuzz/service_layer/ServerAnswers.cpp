// Any text as the result of a server call or as the params of an echo call
// the server sends: the decoders of field maps, the log-in result with
// company and supporters, the server time, the bind answer, and the echo
// handlers behind the receiver. Nothing may crash or leak; a decoded value
// writes back to a text that decodes to the same value; the echo handlers
// answer a text they can read at most 10000 times and then end the call.
#include "middleware/common/RpcReceiver.h"
#include "network/CompanyProperties.h"
#include "network/KeyValueService.h"
#include "network/LoopbackService.h"
#include "network/SupporterDescriptionValue.h"
#include "rpc/ResultDecoding.h"
#include "time/DateTime.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using Fields = service::KeyValueService::Fields;
using Company = SmartPtr<service::CompanyProperties>;
using Supporter = SmartPtr<service::SupporterDescriptionValue>;

service::middleware::RpcReceiver& receiver()
{
  static service::middleware::RpcReceiver* made = [] {
    auto* r = new service::middleware::RpcReceiver;
    r->registerReceiver("loopback::echo", hx::delegate::bind(&service::LoopbackService::onEchoRequest));
    r->registerReceiver("loopback::echo_wo_args",
                        hx::delegate::bind(&service::LoopbackService::onEchoRequest_wo_Args));
    r->registerReceiver("loopback::echoMultiple",
                        hx::delegate::bind(&service::LoopbackService::onEchoMultipleRequest));
    return r;
  }();
  return *made;
}

void check(bool condition)
{
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (auto fields = service::results::decode<Fields>(text)) {
    const std::string again = sl::Args(std::get<0>(*fields));
    auto reread = service::results::decode<Fields>(again);
    check(reread && std::get<0>(*reread) == std::get<0>(*fields));
  }
  if (auto login = service::results::decode<std::string, std::string, Supporter, Company>(text)) {
    const Supporter& supporter = std::get<2>(*login);
    const Company& company = std::get<3>(*login);
    if (supporter && company) {
      const std::string again = sl::Args(*company);
      auto reread = service::results::decode<Company>(again);
      check(reread && std::get<0>(*reread) &&
            std::get<0>(*reread)->mRegisteredSupporters.size() == company->mRegisteredSupporters.size());
    }
  }
  if (auto time = service::results::decode<std::string, unsigned int>(text)) {
    bool ok = false;
    (void)hx::time::DateTime::FromISO8601(std::get<0>(*time), ok, false);
  }
  (void)service::results::decode<std::string>(text);

  for (const char* member : {"loopback::echo", "loopback::echo_wo_args", "loopback::echoMultiple"}) {
    unsigned answers = 0;
    int ends = 0;
    receiver().invoke(
        member, "fuzz", text, [&](const std::string&) { ++answers; }, [&](hx::ErrorID) { ++ends; });
    check(answers <= service::LoopbackService::cMaxEchoMultipleAnswers);
    check(ends <= 1);
  }
  return 0;
}
