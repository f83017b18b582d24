// Time stamps arrive as texts in messages and in stored values. Any text
// must read without fault; a text read directly comes out with its
// milliseconds in range, and moving a time keeps them there.
#include "MessageFuzzing.h"
#include "domainmodel/values/DateTime.h"

#include <cstdlib>

namespace {
void expectNormal(const application::dm::DateTime& t)
{
  if (t.milliseconds() > 999) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text = fuzzing::textOf(data, size);
  application::dm::DateTime direct = application::dm::DateTime::fromISO8601(text);
  expectNormal(direct);
  expectNormal(direct.addMs(static_cast<long>(size) * 7919 - 500000));
  expectNormal(direct.substractMs(static_cast<long>(size) * 104729));
  (void)direct.ToSimpleTimeString_wSec(false);
  (void)direct.toSessionLogFormat(true);
  fuzzing::readFromJsonAndXml(text, [](sl::Message& m) {
    application::dm::DateTime t;
    t.deserialize(m);
    (void)t.toISO8601_w_MS();
    (void)t.toCompactTimeFormat(false);
  });
  return 0;
}
