// The descriptions of users arrive from peers and from the computer's
// stored keys inside messages. The first byte picks the value, the rest is
// the message text; any text must read without fault, and the names a
// description reads always give one of their values.
#include "MessageFuzzing.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/TemporaryUserDescription.h"

#include <cstdlib>

namespace {

void readTemporary(sl::Message& m)
{
  application::dm::TemporaryUserDescription d;
  d.deserialize(m);
  if (d.componentRole() < tirem::guest || d.componentRole() > tirem::roleDontCare) std::abort();
}

void readLasting(sl::Message& m)
{
  application::dm::LastingUserDescription d;
  d.deserialize(m);
  if (d.strategy() < application::dm::Follow_Console || d.strategy() > application::dm::Follow_Supporter)
    std::abort();
  if (d.userRights() < application::dm::Levelable_by_Myself || d.userRights() > application::dm::Missing_Privileges)
    std::abort();
  (void)d.hostName();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::string text = fuzzing::textOf(data + 1, size - 1);
  switch (data[0] % 2) {
    case 0: fuzzing::readFromJsonAndXml(text, readTemporary); break;
    default: fuzzing::readFromJsonAndXml(text, readLasting); break;
  }
  return 0;
}
