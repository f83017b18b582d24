#pragma once
// application::dm::PsUrl: the address of one attached process as its
// log-on session publishes it: the process endpoint on the computer that
// runs it and through the server, the process UID, the company account
// recorded as its creator and the user-defined pairs kept with it.
//
// Written as a complex value "PsUrl": the version text "1.1", both
// addresses as URL texts, the UID, the creator in the form of Identity, the
// pairs as an array of pairs of texts, then the passphrases of both
// addresses. A URL text never holds its passphrase, and the passphrase is
// the process's access token, without which no peer reaches the process: a
// form without the last group ("1.0") reads as addresses without it. A
// message of another shape throws the message's error.
//
// No operation here prints or logs the passphrases. A plain value; any
// thread.
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/computer/TextPairs.h"
#include "domainmodel/values/Url.h"
#include "presentation/ISerializable.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class PsUrl : public sl::ISerializable {
public:
  static constexpr const char* cTypeName = "PsUrl";
  static constexpr const char* cVersion = "1.1";

  PsUrl() = default;
  PsUrl(const Url& local, const Url& remote, const std::string& psUid, const CompanyAccountIdentity& creator,
        const TextPairs& userDefined);
  PsUrl(const sl::Url& local, const sl::Url& remote, const std::string& psUid,
        const CompanyAccountIdentity& creator, const TextPairs& userDefined);
  ~PsUrl() override = default;
  PsUrl(const PsUrl&) = default;
  PsUrl& operator=(const PsUrl&) = default;

  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  const Url& local() const { return mLocal; }
  const Url& remote() const { return mRemote; }
  const std::string& psUid() const { return mPsUid; }
  const CompanyAccountIdentity& creator() const { return mCreator; }
  const TextPairs& userDefined() const { return mUserDefined; }

  // Both addresses equal (sl::Url::equals) and the same UID; creator and
  // pairs take no part.
  bool equals(const PsUrl& other) const;
  using sl::ISerializable::equals;
  // Both addresses have a server and a port above 0.
  bool isValidAddress() const;

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

private:
  Url mLocal;
  Url mRemote;
  std::string mPsUid;
  CompanyAccountIdentity mCreator;
  TextPairs mUserDefined;
};

}  // namespace application::dm
