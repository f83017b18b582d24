// What the local computer's membership check costs: one check of a
// computer list of 1, 10 and 100 inquiries (the batch find of the listed
// inquiries, the orphan test and the selection, with the logged-on user a
// client of the first), against the bare batch find of the same identities,
// in the same run, over the tests' stand-in store (the local service's
// store class).
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/LocalComputerInquiryImpl.h"
#include "domainmodel/user/ConsoleUser.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/InquiryWorld.h"

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

namespace dm = application::dm;
namespace testing = application::testing;

// The customer's program with its computer, its list of `inquiries`
// inquiries (made by the supporter's program) and its local computer's
// inquiry, which has selected the first.
struct World : testing::InquiryWorld {
  using InquiryWorld::customer;
  using InquiryWorld::main;

  explicit World(int inquiries)
  {
    application::service::DO_Repository& facade = *customer.facade;
    facade.distributedDO_Repo()->creator().registerType<dm::LoggedOnUser>();
    facade.localRepo()->creator().registerType<dm::LocalComputerInquiryImpl>();
    facade.setComputerInquiriesFinder(application::service::DO_Repository::ComputerInquiriesFinder());
    facade.setInquiryRdModelProjectionMaker([this](const dm::InquiryIdentity& inquiry,
                                                   const application::service::DO_Repository::RdModelSuccess& success,
                                                   const application::service::DO_Repository::Failure&) {
      SmartPtr<testing::FakeRdModel> model(new testing::FakeRdModel);
      model->id = inquiry;
      model->live = copies[dm::Identity(inquiry).name()];
      success(SmartPtr<dm::InquiryRdModelProjection>(model.get()));
    });
    customer.computer->pc = customer.obtain<dm::Computer>(main, "Computer~pc1", true);
    me = user<dm::LoggedOnUser>(customer);
    customer.computer->loggedOn = me;
    list = customer.obtain<dm::InquiriesImpl>(main, "Inquiries~pc1", true);
    for (int i = 0; i < inquiries; ++i) {
      const std::string name = "q" + std::to_string(1000 + i);
      const SmartPtr<dm::Inquiry> made_ = supporterSide.createInquiry(main, name);
      this->made.push_back(SmartPtr<dm::DomainObject>(made_.get()));
      const SmartPtr<dm::Inquiry> ours = customer.findInquiry(main, name);
      this->made.push_back(SmartPtr<dm::DomainObject>(ours.get()));
      copies[name] = ours;
      if (i == 0) ours->attendVeryFirstTime(SmartPtr<dm::User>(me.get()), {}, {});
      list->addInquiryPersistant(ours);
      main.drain();
    }
    local = customer.facade->createLocalSingleton<dm::LocalComputerInquiryImpl>(
        SmartPtr<dm::LocalComputer>(customer.computer.get()));
    main.drain();
    if (!local || !local->hasCurrentInquiry()) throw std::logic_error("no inquiry selected");
    if (list->inquiryTreatments().size() != static_cast<std::size_t>(inquiries))
      throw std::logic_error("entries were lost");
  }
  ~World() override
  {
    local->onShutdownBegin();
    local.reset();
    list.reset();
    main.drain();
  }
  void TestBody() override {}

  std::map<std::string, SmartPtr<dm::Inquiry>> copies;
  SmartPtr<dm::LoggedOnUser> me;
  SmartPtr<dm::InquiriesImpl> list;
  SmartPtr<dm::LocalComputerInquiryImpl> local;
};

void OneMembershipCheck(benchmark::State& state)
{
  World world(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // A change of the list runs one check, as the tick does.
    world.list->notifyChange();
    world.main.drain();
  }
  if (!world.local->hasCurrentInquiry()) throw std::logic_error("the selection went");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BareBatchFind(benchmark::State& state)
{
  World world(static_cast<int>(state.range(0)));
  const auto listed = world.list->inquiryTreatments();
  const std::deque<dm::Identity> identities(listed.begin(), listed.end());
  std::size_t found = 0;
  for (auto _ : state) {
    world.customer.facade->findOnServer(
        identities, [&found](const SmartPtr<application::service::DO_Repository::ObjectList>& objects) {
          found = objects ? objects->size() : 0;
        });
    world.main.drain();
  }
  if (found != identities.size()) throw std::logic_error("the batch find missed inquiries");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(OneMembershipCheck)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BareBatchFind)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
