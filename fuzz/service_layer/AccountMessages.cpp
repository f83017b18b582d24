// An account with its password and a log-on session description arrive from
// other processes and peers inside remote calls. The first byte picks the
// value, the rest is the message text; any text must read without fault.
#include "../application/MessageFuzzing.h"
#include "os_abstraction/SystemAccount.h"
#include "os_abstraction/WindowsSessionInfo.h"

using fuzzing::readValue;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::string text = fuzzing::textOf(data + 1, size - 1);
  if (data[0] % 2 == 0)
    readValue<service::SystemAccount>(text);
  else
    readValue<service::WindowsSessionInfo>(text);
  return 0;
}
