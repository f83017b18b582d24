#pragma once
// application::dm::Inquiries ("Inquiries", "1.0"): a server-stored list of
// inquiries: the company's list of active inquiries ("Inquiries~" and the
// account name), which also keeps the running inquiry number, and the list
// of a computer ("Inquiries~" and the computer name, ComputerInquiries).
// Each inquiry is one persistent key, createKey("Inquiry", name), holding
// the inquiry's identity text; the counter is createKey("InquiryIDCounter",
// "Option"). Keys of any other first part are ignored by the listing.
//
// Nothing is reported to callers: closing and erasing run on by themselves
// and end silently when the inquiry cannot be found.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/IdentitiesBase.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/InquiryIdentity.h"

#include <cstdint>
#include <string>

namespace application::dm {

class Inquiry;
class User;

class Inquiries : public ServerDO {
public:
  static constexpr const char* cTypeName = "Inquiries";
  static constexpr const char* cVersion = "1.0";
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Writes the inquiry's entry (an unchanged one sends nothing); 0.
  virtual int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) = 0;
  // Finishes the inquiry's session, posts the closing message by `user`
  // into its history chat while it is open, then closes it.
  virtual void closeInquiry(const InquiryIdentity& inquiry, const SmartPtr<User>& user) = 0;
  // Destroys the inquiry with what belongs to it, and erases its entry at
  // once.
  virtual void eraseInquiry(const InquiryIdentity& inquiry) = 0;
  // Erases that inquiry's entry; an absent one is no change.
  virtual void eraseFromList(const InquiryIdentity& inquiry) = 0;
  // The identities of the entered inquiries, in key order.
  virtual IdentitiesBase<Identity> inquiryTreatments() const = 0;
  // The number drawn; the counter holds the next one.
  virtual std::uint32_t getInquiryID_AndRaiseIt() = 0;
  // The list exists on the server and its copy is current.
  virtual bool isConnectedToServer() const = 0;
};

}  // namespace application::dm
