#pragma once
// application::dm::AttachOptions: what an attached start ("runAsAttached")
// adds to the start options: the company account on whose behalf the
// process runs, user-defined key/value pairs kept with the process, and
// when the process ends.
//
// Written as a complex value "AttachOptions": the version text "1.0", the
// company in the form of Identity, the pairs as an array of pairs of texts,
// the finish mode as its name. Reading parses the version (every version
// reads alike); a finish-mode name the table does not know reads as
// ByRequest with one warning line, and is no error. A message of another
// shape throws the message's error.
//
// A plain value; any thread.
#include "domainmodel/company/CompanyAccountIdentity.h"
#include "domainmodel/computer/TextPairs.h"
#include "remote_process/PsFinishMode.h"
#include "presentation/ISerializable.h"

namespace sl {
class Message;
}

namespace application::dm {

class AttachOptions : public sl::ISerializable {
public:
  static constexpr const char* cTypeName = "AttachOptions";
  static constexpr const char* cVersion = "1.0";

  AttachOptions() = default;
  AttachOptions(::service::PsFinishMode finish, const CompanyAccountIdentity& company, const TextPairs& pairs)
      : company(company), custom(pairs), finishMode(finish)
  {
  }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  CompanyAccountIdentity company;
  TextPairs custom;
  ::service::PsFinishMode finishMode = ::service::ByRequest;
};

}  // namespace application::dm
