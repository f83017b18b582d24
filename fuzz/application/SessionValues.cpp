// A session's configuration value and its support-time meter arrive from
// the owner's process inside published texts, which any client of the
// store may write. The first byte picks what is read: the configuration
// value through a JSON and an XML message, or the meter's form as a copy
// takes it (the stored version picked by the second byte). Every text must
// read without fault; the meter's state is always one of its two.
#include "MessageFuzzing.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Taxameter.h"
#include "startup/VersionInfo.h"
#include "support/MainThreadQueue.h"

#include <cstdlib>

namespace {

using application::dm::RemoteAccessConfigurationValue;
using application::dm::Taxameter;

void readConfiguration(sl::Message& m)
{
  const SmartPtr<RemoteAccessConfigurationValue> value = RemoteAccessConfigurationValue::createWithDefaults();
  value->deserialize(m);
  for (const auto& entry : value->sessionComments()) (void)entry.second.isInvisible();
  sl::JsonMessage again;
  value->serialize(again);
  (void)again.asCompactString();
}

void readMeter(const std::string& text, const char* version)
{
  static application::testing::MainThreadQueue main;
  {
    SmartPtr<Taxameter> meter(new Taxameter());
    meter->set(1.5);
    (void)meter->fromJsonString(text, version);
    if (meter->state() != Taxameter::STOPPED && meter->state() != Taxameter::RUNNING) std::abort();
    (void)meter->elapsedSeconds();
    fuzzing::readFromJsonAndXml(text, [&meter, version](sl::Message& m) {
      meter->deserialize(m, tirem::VersionInfo(version));
    });
    if (meter->state() != Taxameter::STOPPED && meter->state() != Taxameter::RUNNING) std::abort();
  }
  main.drain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size < 2) return 0;
  const std::string text = fuzzing::textOf(data + 2, size - 2);
  static const char* const versions[] = {"1.0", "1.1", "0.0.0.0", "", "2.7", "*"};
  switch (data[0] % 2) {
    case 0: fuzzing::readFromJsonAndXml(text, readConfiguration); break;
    default: readMeter(text, versions[data[1] % 6]); break;
  }
  return 0;
}
