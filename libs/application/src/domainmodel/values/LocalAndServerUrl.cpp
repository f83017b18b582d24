#include "domainmodel/values/LocalAndServerUrl.h"

#include "domainmodel/values/Url.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {
namespace {
bool reachable(const sl::Url& url) { return !url.getServer().empty() && url.getPortAsInt() > 0; }
}  // namespace

LocalAndServerUrl::LocalAndServerUrl(const Url& local, const Url& remote) : mLocal(local), mRemote(remote) {}

bool LocalAndServerUrl::equals(const LocalAndServerUrl& other) const
{
  return mLocal.equals(other.mLocal) && mRemote.equals(other.mRemote);
}

bool LocalAndServerUrl::isValidAddress() const { return reachable(mLocal) && reachable(mRemote); }

void LocalAndServerUrl::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "LocalAndServerUrl");
  message.WriteString(getVersion());
  Url::write(message, mLocal);
  Url::write(message, mRemote);
}

void LocalAndServerUrl::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  Url::read(message, mLocal);
  Url::read(message, mRemote);
}

}  // namespace application::dm
