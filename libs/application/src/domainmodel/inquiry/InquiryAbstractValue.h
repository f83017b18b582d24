#pragma once
// application::dm::InquiryAbstractValue ("InquiryAbstractValue", "1.5"): what
// the customer keeps of a finished support case: the supporter, the company
// behind him, both chat records, the support time and the case's times. A
// plain value made with new and shared through SmartPtr; it is never kept
// in a repository.
//
// createFrom builds one from an inquiry's read model: most fields at once,
// the company account and the session's support-time meter through the
// repository; the receiver gets the summary once both look-ups answered,
// whatever their outcome, queued on the thread of the last answer (never
// inside createFrom).
//
// Stored form (the per-user settings keep it as compact JSON text): one
// complex value of 23 positions: the version, the eight texts
// clientDisplayName, supporterName, supporterEmail, supporterTelefon,
// companyEmail, companyName, clientModulColor, clientModulTextColor, the end
// page, the chat and the history record, elapsedSeconds, the five flags
// showSupporterPicture, showChat, showHistory, hasSupporter, hasCompany,
// then the later fields, each read only from the version that added it:
// the reason by name (1.1), creationTime (1.2), lastSessionEndTime (1.3),
// supporterAvatarId (1.4), companyAccountName (1.5). Times travel as the
// message's date-time (local time, whole seconds).
//
// Bad stored input: createFromJson gives an empty pointer for any text that
// is not a summary's (not JSON, no array, too short, a wrong kind at a
// position); callers skip it. An unknown reason name reads as
// Unknown_Reason.
//
// Thread rule: made, completed and handed over on the main thread; no locks.
#include "ErrorID.h"
#include "Reflection.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/log/ChatRecord.h"
#include "domainmodel/values/DateTime.h"
#include "domainmodel/values/ModelEnumerations.h"
#include "domainmodel/values/SplashScreenUrlValue.h"

#include <boost/function.hpp>

#include <cstdint>
#include <string>

namespace sl {
class Message;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class CompanyAccount;
class InquiryRdModelProjection;
class Taxameter;

class InquiryAbstractValue : public DomainObjectTraits<LocalObject>,
                             public DO_Shortcuts,
                             public hx::delegate::CallBack {
public:
  static constexpr const char* cTypeName = "InquiryAbstractValue";
  static constexpr const char* cVersion = "1.5";

  using Receiver = boost::function<void(const SmartPtr<InquiryAbstractValue>&)>;

  InquiryAbstractValue();
  ~InquiryAbstractValue() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }

  // Builds the summary of the read model (which must be set) and hands it
  // to `receiver` later; the repository must outlive the look-ups.
  static void createFrom(const Receiver& receiver, service::DO_Repository* repository,
                         const SmartPtr<InquiryRdModelProjection>& model);
  // The summary stored as that text; empty for a text that is none.
  static SmartPtr<InquiryAbstractValue> createFromJson(const std::string& json);
  // The compact JSON text of the summary; an empty pointer writes nothing
  // (an empty root array), which reads back as no summary.
  static std::string asJson(const SmartPtr<InquiryAbstractValue>& summary);

  // The end of createFrom: the receiver gets the summary, whatever the
  // error.
  void onCreationDone(hx::ErrorID error, const Receiver& receiver, const SmartPtr<InquiryAbstractValue>& summary);
  using DomainObjectTraits<LocalObject>::onCreationDone;
  void setElapsedSeconds(const SmartPtr<Taxameter>& meter);
  // The company fields; the company's end page too when the read model had
  // no session to take it from.
  void setCompanyProperties(const SmartPtr<CompanyAccount>& account);

  void serialize(sl::Message& message) const;
  // Throws the message's errors on input that breaks off or holds the wrong
  // kinds (createFromJson catches them).
  void deserialize(sl::Message& message);

  std::string clientDisplayName;
  std::string supporterName;
  std::string supporterEmail;
  std::string supporterTelefon;
  std::string supporterAvatarId;
  std::string companyEmail;
  std::string companyName;
  std::string companyAccountName;
  std::string clientModulColor;
  std::string clientModulTextColor;
  SplashScreenUrlValue guestEndSplashScreenUrl;
  ChatRecord chatRecord;
  ChatRecord historyRecord;
  std::uint32_t elapsedSeconds = 0;
  // Always true; kept for the stored form.
  bool showSupporterPicture = true;
  bool showChat = true;
  bool showHistory = true;
  bool hasSupporter = false;
  bool hasCompany = false;
  ReasonOfInquiryCreation reasonOfCreation = Unknown_Reason;
  DateTime creationTime;
  DateTime lastSessionEndTime;

private:
  // Set by createFrom when the read model had no session: the end page then
  // comes from the company account. Not stored.
  bool mEndPageFromCompany = false;
};

}  // namespace application::dm

namespace sl::detail {

// The type record of the summary: a class without reflected description
// ("anonymous") that writes and reads itself; the shared-pointer record over
// it is the generic one, which makes a new summary to read into.
template <>
struct Kind<application::dm::InquiryAbstractValue, void> {
  using Value = application::dm::InquiryAbstractValue;
  static TypeInfo* make(TypeInfo*& slot, unsigned int extra, TypeInfo::SerializeFunction s,
                        TypeInfo::DeserializeFunction d)
  {
    return makePattern(slot, nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr,
                       TypeInfo::IS_CLASS | extra, s, d);
  }
  template <class Self>
  static void write(Message& m, const void* address)
  {
    if (address == nullptr) {
      writeNullReference(m, Self::getStaticTypeInfo());
    } else {
      static_cast<const Value*>(address)->serialize(m);
    }
  }
  template <class Self>
  static void* read(void* address, Message& m)
  {
    if (address != nullptr) static_cast<Value*>(address)->deserialize(m);
    return address;
  }
};

}  // namespace sl::detail
