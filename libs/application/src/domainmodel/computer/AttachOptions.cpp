#include "domainmodel/computer/AttachOptions.h"

#include "log/FullLog.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "startup/VersionInfo.h"

#include <sstream>

namespace application::dm {

namespace {

std::string nameOf(::service::PsFinishMode mode)
{
  std::ostringstream text;
  text << mode;
  return text.str();
}

// ByRequest is also the meaning of a start that names no mode, so an
// attached process whose mode a newer peer named is still ended on request.
::service::PsFinishMode modeOf(const std::string& name)
{
  std::istringstream text(name);
  ::service::PsFinishMode mode = ::service::ByRequest;
  text >> mode;
  std::string rest;
  if (text.fail() || (text >> rest)) {
    HX_LOG(hx::LogWarning) << "unknown finish mode of " << name.size() << " characters, taken as ByRequest";
    return ::service::ByRequest;
  }
  return mode;
}

}  // namespace

void AttachOptions::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(cVersion);
  company.serialize(message);
  writeTextPairs(message, custom);
  message.WriteString(nameOf(finishMode));
}

sl::ISerializable* AttachOptions::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string versionText;
  message.ReadString(versionText);
  const tirem::VersionInfo version(versionText.c_str());
  (void)version;
  // The identity text as written: re-typing it here would alter a peer's value.
  company.deserialize(message);
  readTextPairs(message, custom);
  std::string name;
  message.ReadString(name);
  finishMode = modeOf(name);
  return this;
}

}  // namespace application::dm
