#pragma once
// application::dm::InquiriesRefreshService ("InquiriesRefreshService",
// "1.0"): keeps the supporter records of the inquiries reserved for one
// supporter current. Whenever the supporter's display name differs from
// the one of its last pass, it rewrites the reservation, assignment and
// last-assignment records of every live inquiry the list read model shows
// as reserved for him (archived cases have no inquiry and are passed
// over). After its first such pass it reports NoError once.
//
// It holds itself from creation done on, so nobody needs to keep it; the
// facade's end (or onShutdownBegin) ends its subscriptions and lets go of
// it. It reports no error.
//
// Thread rule: the thread that owns the domain model; no locks.
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/DomainObject.h"
#include "ErrorID.h"

#include <boost/function.hpp>

#include <string>

namespace application::dm {

class InquiriesRdModelProjection;
class Supporter;

class InquiriesRefreshService : public DomainObjectTraits<LocalObject>,
                                public hx::delegate::CallBack,
                                public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiriesRefreshService";
  static constexpr const char* cVersion = "1.0";

  using Result = boost::function<void(hx::ErrorID)>;

  InquiriesRefreshService();
  ~InquiriesRefreshService() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Holds itself, follows the supporter and runs the first pass at once.
  void onCreationDone() override;
  // Ends the subscriptions, then lets go of the self reference.
  void onShutdownBegin() override;

  void set(const SmartPtr<InquiriesRdModelProjection>& model) { mInquiriesModel = model; }
  void set(const SmartPtr<Supporter>& supporter) { mSupporter = supporter; }
  void set(const Result& result) { mResultCallback = result; }

  // A pass: nothing when the display name is the one of the last pass.
  void onSupporterChanged();
  void notifySuccessOnlyOnce();

private:
  SmartPtr<InquiriesRdModelProjection> mInquiriesModel;
  SmartPtr<Supporter> mSupporter;
  SmartPtr<InquiriesRefreshService> mSelf;
  Result mResultCallback;
  std::string mLastDisplayName;
};

}  // namespace application::dm
