#pragma once
// The supporter's services over a company's inquiries in the tests: the
// compound world (the supporter's process "home-s" as the owner, a
// customer's process "home-c", the company "acme" with its list) with the
// archive, the archived read model and the five services registered in the
// supporter's process, each under a counting class so that a test sees
// whether every one made was freed. Test thread only (a MainThreadQueue).
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesDearchiveService.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "support/CompoundWorld.h"

#include <string>
#include <vector>

namespace application::testing {

// A service class that counts its living objects and notes the name each
// was made under.
template <class T>
class Counted : public T {
public:
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  void onCreationDone() override
  {
    names.push_back(this->getIdentity());
    T::onCreationDone();
  }
  static inline int alive = 0;
  static inline std::vector<std::string> names;
};

using CountedProjection = Counted<dm::InquiriesRdModelProjection>;
using CountedDearchiver = Counted<dm::InquiriesDearchiveService>;
using CountedRefresh = Counted<dm::InquiriesRefreshService>;
using CountedCreator = Counted<dm::CreateAndAddInquiryBySupporterService>;
using CountedUpdater = Counted<dm::InquiriesAndArchiveUpdaterService>;

// Registers the archive and the supporter's services with a process.
inline void registerSupporterServices(service::DO_Repository& facade)
{
  facade.serverDO_Repo()->creator().registerType<dm::InquiriesArchive>();
  service::LocalDO_Repository& local = *facade.localRepo();
  local.creator().registerType<dm::InquiryRdModelProjectionArchive>();
  local.creator().registerType<CountedProjection>();
  local.creator().registerType<CountedDearchiver>();
  local.creator().registerType<CountedRefresh>();
  local.creator().registerType<CountedCreator>();
  local.creator().registerType<CountedUpdater>();
}

inline void resetCounts()
{
  CountedProjection::alive = CountedDearchiver::alive = CountedRefresh::alive = CountedCreator::alive =
      CountedUpdater::alive = 0;
  CountedProjection::names.clear();
  CountedDearchiver::names.clear();
  CountedRefresh::names.clear();
  CountedCreator::names.clear();
  CountedUpdater::names.clear();
}

class SupporterServicesWorld : public CompoundWorld {
protected:
  SupporterServicesWorld()
  {
    resetCounts();
    registerSupporterServices(*owner.facade);
    customer.facade->serverDO_Repo()->creator().registerType<dm::InquiriesArchive>();
    ownerList = obtain<dm::Inquiries>(owner, "Inquiries~acme", false);
    archive = obtain<dm::InquiriesArchive>(owner, "InquiriesArchive~acme", true);
  }

  SmartPtr<dm::Supporter> me() const { return SmartPtr<dm::Supporter>(supporter.get()); }

  // The read model of the company's lists in the supporter's process,
  // kept by the world.
  SmartPtr<dm::InquiriesRdModelProjection> projection()
  {
    return keep(owner.facade->createLocalSingleton<dm::InquiriesRdModelProjection>(ownerList, archive));
  }
  // A support case the supporter made without a session: his own copy.
  SmartPtr<dm::Inquiry> supportCase()
  {
    Answer answer;
    owner.facade->createInquiryBySupporterWoSession(me(), answer.onObject(), answer.onError());
    main.drain();
    EXPECT_FALSE(answer.failed) << answer.error;
    return keep(answer.as<dm::Inquiry>());
  }
  // The entry of a case as the archiving makes it, from its live read
  // model.
  SmartPtr<dm::InquiryArchived> entryOf(const SmartPtr<dm::Inquiry>& inquiry)
  {
    SmartPtr<dm::InquiryArchived> entry;
    dm::InquiryArchived::create([&](const SmartPtr<dm::InquiryArchived>& made) { entry = made; },
                                [](hx::ErrorID error) { ADD_FAILURE() << error; }, owner.facade.get(), inquiry);
    main.drain();
    return entry;
  }
  bool listed(const std::string& identity) const
  {
    const auto names = ownerList->inquiryTreatments();
    return std::find(names.begin(), names.end(), dm::Identity(identity)) != names.end();
  }

  SmartPtr<dm::Inquiries> ownerList;
  SmartPtr<dm::InquiriesArchive> archive;
};

}  // namespace application::testing
