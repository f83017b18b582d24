// The process start options and process addresses arrive from peers as
// call arguments, and the log-on session resource's stored form from the
// key/value store, which any client may write. The first byte picks the
// reader (and, for the resource, the stored version), the rest is the
// text. A crash, a sanitizer report or an exception other than the JSON
// message's own error is a finding; the resource's reader must not throw
// at all.
#include "MessageFuzzing.h"
#include "domainmodel/computer/AttachOptions.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "domainmodel/computer/ExecutableOptionsEx.h"
#include "domainmodel/computer/PsUrl.h"
#include "domainmodel/computer/PsUrls.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"

namespace {

const char* const kVersions[] = {"1.5", "1.0", "1.3", "0.0.0.0"};

void readResource(const std::string& text, unsigned pick)
{
  SmartPtr<application::dm::WindowsSessionResourceImpl> resource(new application::dm::WindowsSessionResourceImpl);
  resource->setForeign(true);
  if (resource->fromJsonString(text, kVersions[pick % 4])) (void)resource->asJsonString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::string text = fuzzing::textOf(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0: fuzzing::readValue<application::dm::ExecutableOptions>(text); break;
    case 1: fuzzing::readValue<application::dm::ExecutableOptionsEx>(text); break;
    case 2: fuzzing::readValue<application::dm::AttachOptions>(text); break;
    case 3: fuzzing::readValue<application::dm::PsUrl>(text); break;
    case 4: fuzzing::readValue<application::dm::PsUrls>(text); break;
    default: readResource(text, data[0] / 6); break;
  }
  return 0;
}
