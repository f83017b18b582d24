#pragma once
// The support session as a participant's process gets it: the stored form
// its owner publishes, with the values the tests vary, and a copy read from
// such a form. Test thread only.
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"

#include <string>

namespace application::testing {

// The support session's stored form as its owner publishes it, with the
// open flag, the presenter's and controller's user identities (an empty
// one: nobody holds the role) and the session chat given; no owner, meter
// or recording, the default configuration, of the inquiry `inquiry`.
inline std::string storedSessionForm(bool open, const std::string& presenter, const std::string& controller,
                                     const std::string& chat = std::string(),
                                     const std::string& inquiry = std::string())
{
  const auto participant = [](sl::JsonMessage& m, const std::string& identity) {
    m.WriteBool(!identity.empty());
    if (identity.empty()) return;
    dm::LastingUserDescription description;
    description.userIdentity(dm::Identity(identity));
    description.serialize(m);
  };
  sl::JsonMessage m;
  {
    sl::WriteComplexTypeScope scope(m, dm::SessionImpl::cTypeName);
    dm::OwnerOfInquiryDescription().serialize(m);
    m.WriteString("");  // meter
    m.WriteString(chat);
    participant(m, presenter);
    participant(m, controller);
    m.WriteBool(open);
    m.WriteBool(false);  // recording
    m.WriteBool(false);  // paused
    dm::DateTime(1700000000, 0).serialize(m);
    m.WriteString(inquiry);
    dm::SplashScreenUrlValue().serialize(m);
    dm::RemoteAccessConfigurationValue::createWithDefaults()->serialize(m);
    m.WriteString("SessionName~12345678");
  }
  return m.asCompactString();
}

// A copy of the real support session published at `sessionAddress`, read
// from `form` as a participant's process reads the owner's publication;
// null when the form does not read.
inline SmartPtr<dm::SessionImpl> sessionCopy(const std::string& sessionAddress, const std::string& form)
{
  const SmartPtr<dm::SessionImpl> session(new dm::SessionImpl);
  session->setForeign(true);
  session->setObjAddr(sessionAddress);
  if (!session->fromJsonString(form, dm::Session::cVersion)) return SmartPtr<dm::SessionImpl>();
  return session;
}

}  // namespace application::testing
