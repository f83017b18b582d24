// The read model of a company's inquiry lists with 500 active and 5000
// archived inquiries, every model held: one pass of following the list and
// the archive (onInquiriesChange, as every change notification of either
// runs it), against decoding the same 5000 archive entries alone
// (InquiriesArchive::inquiryArchives). The counters of the pass report the
// resident size that holding all models added, in total and per inquiry.
// Both run in the same process and run.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "domainmodel/log/Posting.h"
#include "delegate/bind_w_args.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"
#include "threading/ThreadObj.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace application;

constexpr int cActive = 500;
constexpr int cArchived = 5000;
constexpr int cPostingsPerChat = 10;

long residentBytes()
{
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// The company list as the server would hand it out.
class FixedList : public dm::InquiriesImpl {
public:
  std::deque<dm::Identity> names;
  dm::IdentitiesBase<dm::Identity> inquiryTreatments() const override { return names; }
  bool isConnectedToServer() const override { return true; }
};

// A live read model as the factory would deliver it, for the pass only its
// identity matters.
class LiveModel : public dm::InquiryRdModelProjectionArchive {
public:
  dm::InquiryIdentity id;
  dm::InquiryIdentity identity() const override { return id; }
  bool isValid() const override { return true; }
  bool isActiveInquiry() const override { return true; }
};

// A read model handing createArchive three small chat records.
class RecordsModel : public dm::InquiryRdModelProjectionArchive {
public:
  dm::ChatRecord records;
  dm::ChatRecord assignedChatRecords() const override { return records; }
  dm::ChatRecord assignedHistoryRecords() const override { return records; }
  dm::ChatRecord supportNotesRecords() const override { return records; }
};

std::string name(const char* kind, int i) { return std::string("Inquiry~") + kind + "-" + std::to_string(100000 + i); }

// The thread with its queue, the facade, the list, the archive and the
// read model holding every model.
struct Company {
  Company() : thread("main", false, true)
  {
    thread.AssignCurrentForeignThread();
    facade.reset(application::service::DO_Repository::createIsolated_Repository(&services));
    facade->localRepo()->creator().registerType<dm::InquiriesRdModelProjection>();
    facade->localRepo()->creator().registerType<dm::InquiryRdModelProjectionArchive>();
    facade->setInquiryRdModelProjectionMaker([](const dm::InquiryIdentity& inquiry,
                                                const application::service::DO_Repository::RdModelSuccess& success,
                                                const application::service::DO_Repository::Failure&) {
      SmartPtr<LiveModel> model(new LiveModel);
      model->id = inquiry;
      hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(
          boost::function<void()>([success, model] { success(SmartPtr<dm::InquiryRdModelProjection>(model.get())); }))));
    });
    SmartPtr<RecordsModel> records(new RecordsModel);
    for (int i = 0; i < cPostingsPerChat; ++i) {
      SmartPtr<dm::Posting> posting(new dm::Posting());
      posting->senderName = i % 2 ? "Bert Kunde" : "Sven Supporter";
      posting->type = dm::CHAT;
      posting->time = dm::DateTime(1600000000 + i, 0);
      posting->tokens = {"-1"};
      posting->text = "Der Drucker druckt nicht, Versuch " + std::to_string(i);
      records->records[dm::ChatRecord::keyOf(*posting)] = posting;
    }
    for (int i = 0; i < cActive; ++i) list->names.push_back(dm::Identity(name("active", i)));
    for (int i = 0; i < cArchived; ++i) {
      SmartPtr<dm::Inquiry> inquiry(new dm::Inquiry());
      inquiry->setIdentity(name("archived", i));
      inquiry->creationTime(dm::DateTime(1600000000 + i, 0));
      inquiry->descriptionTitle("Supportfall " + std::to_string(i));
      archive->syncInquiry(dm::InquiryArchived::createArchive(SmartPtr<dm::InquiryRdModelProjection>(records.get()), inquiry));
    }
    drain();
    before = residentBytes();
    model = facade->createLocalSingleton<dm::InquiriesRdModelProjection>(SmartPtr<dm::Inquiries>(list.get()), archive);
    list->notifyChange();
    drain();
    grown = residentBytes() - before;
  }
  ~Company()
  {
    model->onShutdownBegin();
    model.reset();
    drain();
    facade.reset();
    drain();
    thread.EndForAssignedThread();
  }
  void drain()
  {
    while (thread.execNextFunc()) {
    }
  }

  hx::threading::ThreadObj thread;
  ::service::ServiceRepository services;
  std::unique_ptr<application::service::DO_Repository> facade;
  SmartPtr<FixedList> list{new FixedList};
  SmartPtr<dm::InquiriesArchive> archive{new dm::InquiriesArchive};
  SmartPtr<dm::InquiriesRdModelProjection> model;
  long before = 0;
  long grown = 0;
};

Company& company()
{
  static Company* instance = new Company();
  return *instance;
}

void BM_OnInquiriesChangeAllHeld(benchmark::State& state)
{
  Company& c = company();
  if (c.model->numOfActiveInquiryModels() != cActive || c.model->inquiryModels().size() != cActive + cArchived)
    state.SkipWithError("the read model does not hold every model");
  for (auto _ : state) {
    c.model->onInquiriesChange();
    benchmark::ClobberMemory();
  }
  state.counters["resident_MB"] = static_cast<double>(c.grown) / (1024.0 * 1024.0);
  state.counters["resident_bytes_per_inquiry"] = static_cast<double>(c.grown) / (cActive + cArchived);
}
BENCHMARK(BM_OnInquiriesChangeAllHeld)->Unit(benchmark::kMillisecond);

void BM_DecodeTheSameArchiveEntries(benchmark::State& state)
{
  Company& c = company();
  for (auto _ : state) {
    const auto entries = c.archive->inquiryArchives();
    benchmark::DoNotOptimize(entries.data());
    if (entries.size() != cArchived) state.SkipWithError("an entry did not decode");
  }
}
BENCHMARK(BM_DecodeTheSameArchiveEntries)->Unit(benchmark::kMillisecond);

}  // namespace
