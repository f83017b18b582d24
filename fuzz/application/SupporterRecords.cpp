// A supporter's record and a company's registered-supporter list arrive
// from peers through the store. Any text, read as a supporter record of any
// version from a JSON or an XML message, and stored as the account's list
// and as an available supporter's key, must neither crash nor throw; a read
// leaves a record that writes and reads back to the same record.
#include "MessageFuzzing.h"
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/user/Supporter.h"
#include "network/SupporterDescriptionValue.h"
#include "startup/VersionInfo.h"

#include <cstdlib>
#include <string>

namespace {

void readList(const std::string& text)
{
  SmartPtr<application::dm::CompanyAccount> account(new application::dm::CompanyAccount);
  account->setPersistantKey(application::dm::CompanyAccount::cSupportersKey, text);
  account->setPersistantKey("Supporter~" + text, text);
  for (const auto& description : account->registeredSupporters())
    if (!description) std::abort();
  account->displayNameOfRegisteredSupporter(text);
  account->availableSupporterIdentities();
  account->documentationSettingsAreSetToLocked();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text = fuzzing::textOf(data, size);
  try {
    readList(text);
  } catch (...) {
    std::abort();
  }
  // Every read starts from a record read from the stored form of a new one
  // (which must read); that form depends on no input, so it is written and
  // parsed once, and each read takes its own copy of the parsed message.
  static const sl::JsonMessage known =
      fuzzing::parsedOnce(SmartPtr<application::dm::Supporter>(new application::dm::Supporter)->asJsonString());
  tirem::VersionInfo knownVersion;
  knownVersion.initMin("1.8");
  for (const char* version : {"1.0", "1.1", "1.3", "1.4", "1.8", "*"}) {
    tirem::VersionInfo writer;
    writer.initMin(version);
    fuzzing::readFromJsonAndXml(text, [&](sl::Message& m) {
      SmartPtr<application::dm::Supporter> supporter(new application::dm::Supporter);
      try {
        sl::JsonMessage record(known);
        supporter->deserialize(record, knownVersion);
        supporter->deserialize(m, writer);
      } catch (...) {
        std::abort();
      }
      const std::string written = supporter->asJsonString();
      SmartPtr<application::dm::Supporter> again(new application::dm::Supporter);
      if (!again->fromJsonString(written, "1.8") || again->asJsonString() != written) std::abort();
    });
  }
  return 0;
}
