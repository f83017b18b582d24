// The user record arrives from peers through the store. Any text, read as
// any of the record's versions from a JSON or an XML message, must neither
// crash nor throw, and whatever a read leaves must write a record that
// reads back to the same record.
#include "MessageFuzzing.h"
#include "domainmodel/user/UserImpl.h"
#include "startup/VersionInfo.h"

#include <cstdlib>
#include <string>

namespace {

// A record that every read starts from, so that a refused read has
// something to keep.
const char cKnown[] =
    R"([["user1","Anna","Computer~pc1","home-a/WindowsSessionResource~1",2,"Inquiry~7",3,2097153,"u1","",true,"osLinux","host1",16]])";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text = fuzzing::textOf(data, size);
  // The record depends on no input: parsed once, copied for each read.
  static const sl::JsonMessage known = fuzzing::parsedOnce(cKnown);
  tirem::VersionInfo knownVersion;
  knownVersion.initMin("1.8");
  for (const char* version : {"1.1", "1.5", "1.8", "*"}) {
    tirem::VersionInfo writer;
    writer.initMin(version);
    fuzzing::readFromJsonAndXml(text, [&](sl::Message& m) {
      SmartPtr<application::dm::UserImpl> user(new application::dm::UserImpl);
      try {
        sl::JsonMessage record(known);
        user->deserialize(record, knownVersion);
        user->deserialize(m, writer);
      } catch (...) {
        std::abort();
      }
      const std::string written = user->asJsonString();
      SmartPtr<application::dm::UserImpl> again(new application::dm::UserImpl);
      if (!again->fromJsonString(written, "1.8") || again->asJsonString() != written) std::abort();
    });
  }
  return 0;
}
