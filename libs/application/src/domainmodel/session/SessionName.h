#pragma once
// application::dm::SessionName ("SessionName", "1.0"): the short number
// under which a customer reaches a support session. It is a server-stored
// object named "SessionName~<session ID>" whose one key, "Inquiry", holds
// the identity text of the inquiry behind the session. The key is an
// expiring one: the store removes it once the client that wrote it logs
// off, so a number whose supporter's program is gone leads nowhere.
//
// No operation fails: while the key is absent (before set, or after it
// expired) the inquiry identity is empty and hasInquiryName is false; set
// with an empty pointer writes nothing.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/SessionNameIdentity.h"

namespace application::dm {

class Inquiry;

// The key of the inquiry's identity.
inline constexpr const char* Key_Inquiry = "Inquiry";

class SessionName : public ServerDO {
public:
  static constexpr const char* cTypeName = "SessionName";
  static constexpr const char* cVersion = "1.0";

  ~SessionName() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Drops every signal connection of the object, then the base's step.
  void onShutdownBegin() override;

  // Writes the inquiry's identity text (its getIdentity) under "Inquiry"
  // as an expiring key.
  virtual void set(const SmartPtr<Inquiry>& inquiry);
  // The stored identity, taken as it is; empty while the key is absent.
  virtual InquiryIdentity inquiryIdentity() const;
  // The object's own identity: "SessionName", "~" and the session ID.
  virtual SessionNameIdentity sessionNameIdentity() const;
  // Whether the key "Inquiry" is there.
  virtual bool hasInquiryName() const;
};

}  // namespace application::dm
