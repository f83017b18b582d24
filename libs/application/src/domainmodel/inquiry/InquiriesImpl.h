#pragma once
// application::dm::InquiriesImpl: the one implementation of the company's
// and of a computer's list of inquiries (see Inquiries.h). Its type text is
// "Inquiries"; registerTypes enters it under "Inquiries" and
// "ComputerInquiries".
//
// Closing a support case: find the inquiry, finish its session (its
// failure is not looked at), find its history chat, post "Der Supportfall
// wurde geschlossen." by the closing user while the inquiry is open, then
// close it; without the chat it is closed without a message. Every step
// runs on the list's thread, holds the list, and does nothing once the list
// was shut down.
//
// The counter: a missing or unreadable counter draws 1; a number is never
// drawn twice by one process, and the counter never wraps to 0 (the "no
// number" of an inquiry). Two processes drawing at the same moment may get
// the same number: it is only shown, nothing is keyed by it.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "domainmodel/inquiry/ComputerInquiries.h"

#include "ErrorID.h"

namespace application::service {
class DomainObjectCreator;
}

namespace application::dm {

class Chat;

class InquiriesImpl : public ComputerInquiries {
public:
  static constexpr const char* cTypeName = Inquiries::cTypeName;
  static constexpr const char* cVersion = Inquiries::cVersion;
  static constexpr const char* cInquiryType = "Inquiry";
  static constexpr const char* cCounterKeyParts[2] = {"InquiryIDCounter", "Option"};

  InquiriesImpl();
  ~InquiriesImpl() override;

  // Both names of the list's type; the creator of the client's model calls
  // it once.
  static void registerTypes(service::DomainObjectCreator& creator);

  std::string getType() const override { return Inquiries::cTypeName; }
  std::string getVersion() const override { return Inquiries::cVersion; }
  // The signal connections go, then the domain object's hook.
  void onShutdownBegin() override;

  int addInquiryPersistant(const SmartPtr<Inquiry>& inquiry) override;
  void closeInquiry(const InquiryIdentity& inquiry, const SmartPtr<User>& user) override;
  void eraseInquiry(const InquiryIdentity& inquiry) override;
  void eraseFromList(const InquiryIdentity& inquiry) override;
  IdentitiesBase<Identity> inquiryTreatments() const override;
  std::uint32_t getInquiryID_AndRaiseIt() override;
  bool isConnectedToServer() const override;

  // The key of an inquiry's entry, and of the counter.
  static std::string entryKey(const Identity& inquiry);
  static std::string counterKey();
  // The key's first part is exactly `type`.
  static bool isOfType(const std::string& key, const std::string& type);

private:
  void onInquiryForFinishFound(const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user);
  void onSessionFinished(hx::ErrorID error, const SmartPtr<Inquiry>& inquiry, const SmartPtr<User>& user);
  void onChatFoundForClosingMessage(const SmartPtr<Chat>& chat, const SmartPtr<Inquiry>& inquiry,
                                    const SmartPtr<User>& user);
  void onCloseError(hx::ErrorID error, const SmartPtr<Inquiry>& inquiry);
  void destroyInquiry(const SmartPtr<Inquiry>& inquiry);
};

}  // namespace application::dm
