#pragma once
// application::dm::InquiriesDearchiveService ("InquiriesDearchiveService",
// "1.0"): brings one archived support case back into the company's list.
// It reads the case's archive entry, lets an inquiry factory recreate the
// inquiry from it in the list and hands the recreated inquiry to its
// caller. The list read model makes one, named "Dearchiver~for~" and the
// inquiry's identity, per restoration.
//
// It holds itself from creation done until its restoration ends, so its
// maker may let go of it at once. A failed restoration (a factory error,
// or an identity the archive does not hold) ends silently: the callback
// never runs. The facade's end, or onShutdownBegin, ends a restoration
// under way the same way and lets go of the service.
//
// Thread rule: the thread that owns the domain model; no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "ErrorID.h"

#include <boost/function.hpp>

namespace application::dm {

class Inquiries;
class InquiriesArchive;

class InquiriesDearchiveService : public DomainObjectTraits<LocalObject>,
                                  public hx::delegate::CallBack,
                                  public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiriesDearchiveService";
  static constexpr const char* cVersion = "1.0";

  using Restored = boost::function<void(const SmartPtr<DomainObject>&)>;

  InquiriesDearchiveService();
  ~InquiriesDearchiveService() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Holds itself and follows the facade's end.
  void onCreationDone() override;
  // Drops every connection and the self reference: a restoration under way
  // never reports.
  void onShutdownBegin() override;

  void set(const SmartPtr<Inquiries>& inquiries) { mInquiries = inquiries; }
  void set(const SmartPtr<InquiriesArchive>& archive) { mArchive = archive; }

  // Restores the inquiry of that identity; `restored` (may be empty) gets
  // the recreated Inquiry. One restoration per service.
  void startDearchiving(const InquiryIdentity& inquiry, const Restored& restored);

  // The two endings, reached only through the factory's callbacks.
  void postSuccess(const SmartPtr<DomainObject>& inquiry, const Restored& restored);
  void onFailure(hx::ErrorID error);

private:
  void release();

  SmartPtr<Inquiries> mInquiries;
  SmartPtr<InquiriesArchive> mArchive;
  SmartPtr<InquiriesDearchiveService> mSelf;
};

}  // namespace application::dm
