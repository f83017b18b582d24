#pragma once
// application::dm::TemporaryUserDescription: a snapshot of a user signed on
// at a computer (who, in which log-on session and process, with which
// privileges, as which kind of user, under which component role, since
// when), which the computer object keeps as the JSON text of one of its
// keys so that peers learn the computer's users without reaching them.
//
// Written as the complex value "AssignedComputer" (the name peers expect;
// the reader does not check it): the writer's version "1.4", user
// identity, resource identity, levelable state, windows session id, user
// type (from "1.1"), logon name (from "1.2"), component role by name (from
// "1.3"), process id and creation time as ISO 8601 text with milliseconds
// (from "1.4"). A value older than "1.3", or a role text that names no
// role, reads as roleUndefined; older than "1.4", the process id is all
// ones and the creation time stays. Reading a message that does not fit
// throws the message's errors and leaves the fields read so far.
//
// A value shared through SmartPtr; used by one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/user/UserIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "presentation/ISerializable.h"
#include "startup/TiremEnums.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace service {
class ServiceRepository;
}

namespace application::dm {

class User;

class TemporaryUserDescription : public sl::ISerializable {
public:
  using Ptr = hx::smart_ptr::SmartPtr<TemporaryUserDescription>;

  // The process id of a description whose writer did not record one.
  static constexpr std::uint64_t cNoProcessId = ~std::uint64_t{0};

  // Empty texts, the zero time, session and process 0, roleUndefined.
  TemporaryUserDescription() = default;
  ~TemporaryUserDescription() override;

  virtual std::string getType() const { return "TemporaryUserDescription"; }
  virtual std::string getVersion() const { return "1.4"; }

  // The description of a user signed on now: its identity, session,
  // levelable state, resource, type and logon name, this process's id, the
  // given role and the server time of the repository's RPC service (the
  // zero time without one). The user must be set.
  static Ptr create(::service::ServiceRepository& services, const hx::smart_ptr::SmartPtr<User>& user,
                    tirem::COMPONENT_ROLE role);

  const UserIdentity& userIdentity() const { return mUserIdentity; }
  std::int32_t windowsSessionId() const { return mWindowsSessionId; }
  std::uint64_t processId() const { return mProcessId; }
  UAC_Level_State levelableState() const { return mLevelableState; }
  const std::string& resourceIdentity() const { return mResourceIdentity; }
  const std::string& userType() const { return mUserType; }
  const std::string& logonName() const { return mLogonName; }
  tirem::COMPONENT_ROLE componentRole() const { return mComponentRole; }
  const DateTime& creationTime() const { return mCreationTime; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
  // Reads a text in the compact form serialize writes straight from the
  // text, into the fields deserialize fills from it, without the message's
  // value tree. False for any other text (blanks, other number forms, more
  // or fewer values, no JSON): the fields may then hold part of it, and the
  // text is for deserialize on a fresh description, which tells what it is.
  bool readWrittenForm(std::string_view text);

private:
  UserIdentity mUserIdentity;
  std::int32_t mWindowsSessionId = 0;
  std::uint64_t mProcessId = 0;
  UAC_Level_State mLevelableState = Levelable_by_Myself;
  std::string mResourceIdentity;
  std::string mUserType;
  std::string mLogonName;
  tirem::COMPONENT_ROLE mComponentRole = tirem::roleUndefined;
  DateTime mCreationTime;
};

}  // namespace application::dm
