#include "domainmodel/computer/PsUrl.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "startup/VersionInfo.h"

namespace application::dm {

namespace {
bool reachable(const sl::Url& url) { return !url.getServer().empty() && url.getPortAsInt() > 0; }
}  // namespace

PsUrl::PsUrl(const Url& local, const Url& remote, const std::string& psUid, const CompanyAccountIdentity& creator,
             const TextPairs& userDefined)
    : mLocal(local), mRemote(remote), mPsUid(psUid), mCreator(creator), mUserDefined(userDefined)
{
}

PsUrl::PsUrl(const sl::Url& local, const sl::Url& remote, const std::string& psUid,
             const CompanyAccountIdentity& creator, const TextPairs& userDefined)
    : PsUrl(Url(local), Url(remote), psUid, creator, userDefined)
{
}

bool PsUrl::equals(const PsUrl& other) const
{
  return mLocal.equals(other.mLocal) && mRemote.equals(other.mRemote) && mPsUid == other.mPsUid;
}

bool PsUrl::isValidAddress() const { return reachable(mLocal) && reachable(mRemote); }

void PsUrl::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(cVersion);
  message.WriteString(mLocal.toString());
  message.WriteString(mRemote.toString());
  message.WriteString(mPsUid);
  mCreator.serialize(message);
  writeTextPairs(message, mUserDefined);
  message.WriteString(mLocal.getPassphrase());
  message.WriteString(mRemote.getPassphrase());
}

sl::ISerializable* PsUrl::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string text;
  message.ReadString(text);
  const bool withPassphrases = !tirem::VersionInfo(text.c_str()).less(tirem::VersionInfo("1.1"));
  message.ReadString(text);
  mLocal = Url(sl::Url(text));
  message.ReadString(text);
  mRemote = Url(sl::Url(text));
  message.ReadString(mPsUid);
  mCreator.deserialize(message);
  readTextPairs(message, mUserDefined);
  if (withPassphrases) {
    message.ReadString(text);
    mLocal.setPassphrase(text);
    message.ReadString(text);
    mRemote.setPassphrase(text);
  }
  return this;
}

}  // namespace application::dm
