// Any text as a call address: split, trimmed, and written back. Nothing may
// crash; the text form is always the endpoint, "/" and the member text, and
// no part keeps a character of the trim set at both of its ends.
#include "middleware/common/Addr.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const service::middleware::Addr addr(text);
  if (addr.addr() != addr.endpoint() + "/" + addr.memberMethod()) std::abort();
  if (addr.endpoint().find('/') != std::string::npos) std::abort();
  if (addr.obj().find("::") != std::string::npos) std::abort();
  // The last pass (tab) leaves no tab at either end of any part.
  for (const std::string* part : {&addr.endpoint(), &addr.obj(), &addr.foo()})
    if (!part->empty() && (part->front() == '\t' || part->back() == '\t')) std::abort();
  return 0;
}
