// The refresh of the supporter records of a supporter's reserved inquiries:
// a pass per new display name, inside creation done for a name it has at
// once; one success report; archived-only reservations passed over. Over
// the scripted lists of the supporter's process and the stand-in store,
// whose call log shows what was written.
#include "domainmodel/inquiry/InquiriesRefreshService.h"

#include "support/ScriptedInquiryLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::CountedRefresh;
using application::testing::ScriptedModel;
using application::testing::SupporterKind;

// A supporter whose display name the test sets.
class NamedSupporter : public SupporterKind {
public:
  std::string name;
  std::string displayName() const override { return name; }
};

class InquiryListRefresh : public application::testing::ListsReadModel {
protected:
  InquiryListRefresh() : anna(new NamedSupporter) {}

  // Live support cases reserved for Anna, listed and modelled.
  void seedReserved(int count)
  {
    std::deque<Identity> names = list->names;
    for (int i = 0; i < count; ++i) {
      const SmartPtr<Inquiry> live = supportCase();
      ASSERT_TRUE(live);
      names.push_back(Identity(live->getIdentity()));
      script(names);
      const SmartPtr<ScriptedModel> m = answer(live->getIdentity());
      m->live = live;
      m->reservedFor = anna->accountName();
      reserved.push_back(live->getIdentity());
    }
  }
  SmartPtr<InquiriesRefreshService> start()
  {
    const InquiriesRefreshService::Result result = [this](hx::ErrorID error) { reports.push_back(error); };
    const SmartPtr<InquiriesRefreshService> service = owner.facade->createLocalSingleton<InquiriesRefreshService>(
        model, SmartPtr<Supporter>(anna.get()), result);
    reportsInsideCreation = reports.size();
    return service;
  }
  // The writes of a reservation record to a reserved inquiry, in the call
  // log (only a pass writes them once the case exists).
  std::size_t rewriteCount()
  {
    std::size_t count = 0;
    for (const auto& call : shared.calls())
      if (call.client == "home-s" && call.fields.count(Inquiry::cReservedByKey) != 0 &&
          std::find(reserved.begin(), reserved.end(), call.key) != reserved.end())
        ++count;
    return count;
  }

  SmartPtr<NamedSupporter> anna;
  std::vector<std::string> reserved;
  std::vector<hx::ErrorID> reports;
  std::size_t reportsInsideCreation = 0;
};

TEST_F(InquiryListRefresh, ANameAtOnceRewritesEveryLiveReservationInsideCreationDoneAndReportsOnce)
{
  seedReserved(2);
  archiveEntry("Inquiry~nur-im-archiv", anna->accountName());
  anna->name = "Anna Alt";
  const std::size_t before = shared.calls().size();
  start();
  EXPECT_EQ(reportsInsideCreation, 1u);
  main.drain();
  EXPECT_EQ(reports, (std::vector<hx::ErrorID>{hx::NoError}));
  // Each live reservation got its three records with the new name; the
  // archived one has no inquiry to write to.
  std::set<std::string> written;
  for (std::size_t i = before; i < shared.calls().size(); ++i) {
    const auto& call = shared.calls()[i];
    if (call.client != "home-s") continue;
    for (const char* key : {Inquiry::cReservedByKey, Inquiry::cAssignedToKey, Inquiry::cLastAssignedToKey})
      if (call.fields.count(key) != 0 && call.fields.at(key).find("Anna Alt") != std::string::npos)
        written.insert(call.key + " " + key);
  }
  std::set<std::string> expected;
  for (const std::string& identity : reserved)
    for (const char* key : {Inquiry::cReservedByKey, Inquiry::cAssignedToKey, Inquiry::cLastAssignedToKey})
      expected.insert(identity + " " + key);
  EXPECT_EQ(written, expected);
  archive->removeInquiry(InquiryIdentity("Inquiry~nur-im-archiv"));
  main.drain();
}

TEST_F(InquiryListRefresh, TheNameDecidesWhetherAPassRunsAndSuccessIsReportedOnce)
{
  struct Row {
    const char* what;
    std::vector<std::string> names;  // the display name at creation, then at each change
    int reserved;
    std::size_t passes;  // passes that rewrote the reservations
  };
  const Row rows[] = {
      {"an empty name waits for a later change", {"", "", "Anna A."}, 1, 1},
      {"the same name again rewrites nothing", {"Anna A.", "Anna A."}, 1, 1},
      {"two changes rewrite twice", {"Anna A.", "Anna B.", "Anna C."}, 2, 3},
      {"none reserved still reports", {"Anna A."}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    reports.clear();
    reserved.clear();
    anna = SmartPtr<NamedSupporter>(new NamedSupporter);
    list->script({});
    main.drain();
    seedReserved(row.reserved);
    std::size_t passes = 0;
    std::size_t last = rewriteCount();
    anna->name = row.names.front();
    const SmartPtr<InquiriesRefreshService> service = start();
    EXPECT_EQ(reportsInsideCreation, row.names.front().empty() ? 0u : 1u);
    main.drain();
    const auto countPass = [&] {
      const std::size_t now = rewriteCount();
      if (now > last) ++passes;
      last = now;
    };
    countPass();
    for (std::size_t i = 1; i < row.names.size(); ++i) {
      anna->name = row.names[i];
      anna->notifyChange();
      main.drain();
      countPass();
    }
    EXPECT_EQ(passes, row.passes);
    EXPECT_EQ(reports, (std::vector<hx::ErrorID>{hx::NoError}));
    service->onShutdownBegin();
    anna->name = "Nach dem Ende";
    anna->notifyChange();
    main.drain();
    countPass();
    EXPECT_EQ(passes, row.passes);
  }
  EXPECT_EQ(CountedRefresh::alive, 0);
}

}  // namespace
