// The four URL values of the model arrive from peers and the company's
// stored settings inside messages. The first byte picks the value, the rest
// is the message text; any text must read without fault.
#include "MessageFuzzing.h"
#include "domainmodel/values/LocalAndServerUrl.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"

using fuzzing::readValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::string text = fuzzing::textOf(data + 1, size - 1);
  switch (data[0] % 4) {
    case 0: readValue<application::dm::Url>(text); break;
    case 1: readValue<application::dm::Url_w_SSH_Auth>(text); break;
    case 2: readValue<application::dm::LocalAndServerUrl>(text); break;
    default: readValue<application::dm::SplashScreenUrlValue>(text); break;
  }
  return 0;
}
