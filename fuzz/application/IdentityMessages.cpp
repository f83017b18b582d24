// Identities arrive from peers and the server inside messages. Any text
// must read without fault, and what is read keeps its defined parts.
#include "MessageFuzzing.h"
#include "domainmodel/Identity.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  fuzzing::readFromJsonAndXml(fuzzing::textOf(data, size), [](sl::Message& m) {
    application::dm::Identity id;
    id.deserialize(m);
    // The type and the name are the text around its first "~".
    const std::string::size_type cut = id.find('~');
    if (cut == std::string::npos) {
      if (!id.type().empty() || id.name() != id) std::abort();
    } else if (id.type() + "~" + id.name() != id) {
      std::abort();
    }
  });
  return 0;
}
