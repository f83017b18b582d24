// Unconfirmed support-case summaries are read back from the per-user
// settings, which other processes write too. Each input is taken as a
// stored text: it must give an empty pointer or a summary, never a crash, a
// sanitizer report or an escaping exception; a summary read is written
// again and must read back.
#include "domainmodel/inquiry/InquiryAbstractValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using application::dm::InquiryAbstractValue;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const SmartPtr<InquiryAbstractValue> summary = InquiryAbstractValue::createFromJson(text);
  if (!summary) return 0;
  // What this program writes it reads back.
  if (!InquiryAbstractValue::createFromJson(InquiryAbstractValue::asJson(summary))) std::abort();
  return 0;
}
