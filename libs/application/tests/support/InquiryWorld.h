#pragma once
// Inquiries in the tests: two processes of one stand-in store (a customer
// "home-c" and a supporter "home-s", each a UserProcess with the inquiry
// types registered), the computer inquiry lists that the facades hand out
// as doubles which record what enters and leaves them, and the steps that
// make, find and follow an inquiry. Test thread only (a MainThreadQueue).
#include "domainmodel/computer/Computer.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/ChatImpl.h"
#include "domainmodel/session/ChatRecordOnServer.h"
#include "domainmodel/session/CurrentPosting.h"
#include "support/SessionLinkDoubles.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "TextConversion.h"
#include "support/UserWorld.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace application::testing {

// A computer's inquiry list that records "add <identity>" and "erase
// <identity>".
class RecordingComputerInquiries : public dm::InquiriesImpl {
public:
  std::vector<std::string> calls;
  int addInquiryPersistant(const SmartPtr<dm::Inquiry>& inquiry) override
  {
    calls.push_back("add " + (inquiry ? inquiry->getIdentity() : std::string("none")));
    return 0;
  }
  void eraseFromList(const dm::InquiryIdentity& inquiry) override { calls.push_back("erase " + inquiry); }
};

// Counts the change signals of one object and keeps what a probe read at
// each of them.
struct ChangeProbe : hx::delegate::CallBack {
  int changes = 0;
  boost::function<std::string()> probe;
  std::vector<std::string> seen;
  ~ChangeProbe() override { disconnect_all(); }
  void onChange()
  {
    ++changes;
    if (probe) seen.push_back(probe());
  }
};

class InquiryProcess : public UserProcess {
public:
  InquiryProcess(SharedStore& shared, const std::string& home) : UserProcess(shared, home)
  {
    facade->serverDO_Repo()->creator().registerType<dm::Inquiry>();
    facade->serverDO_Repo()->creator().registerType<dm::InquiryDescription>();
    dm::InquiriesImpl::registerTypes(facade->serverDO_Repo()->creator());
    facade->serverDO_Repo()->creator().registerType<dm::Computer>();
    facade->serverDO_Repo()->creator().registerType<dm::ChatRecordOnServer>();
    facade->serverDO_Repo()->creator().registerType<dm::CurrentPosting>();
    facade->localRepo()->creator().registerType<dm::ChatImpl>();
    facade->distributedDO_Repo()->creator().registerType<SessionDouble>();
    // Every computer's list is a recording double; a set error answers
    // instead, posted as the repository answers.
    facade->setComputerInquiriesFinder([this](const dm::ComputerIdentity& computer,
                                              const service::DO_Repository::ComputerInquiriesFound& found,
                                              const service::DO_Repository::Failure& failure) {
      lookups.push_back(computer);
      const hx::ErrorID error = listError;
      SmartPtr<RecordingComputerInquiries> list = listOf(computer);
      hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
          hx::delegate::bind_w_args(boost::function<void()>([found, failure, error, list] {
            if (error != hx::NoError) {
              if (failure) failure(error);
            } else if (found) {
              found(SmartPtr<dm::ComputerInquiries>(list.get()));
            }
          }))));
    });
  }

  SmartPtr<RecordingComputerInquiries> listOf(const std::string& computer)
  {
    SmartPtr<RecordingComputerInquiries>& list = lists[computer];
    if (!list) list = new RecordingComputerInquiries();
    return list;
  }

  // The object the repository made or found; null after an error answer.
  template <class T>
  SmartPtr<T> obtain(MainThreadQueue& main, const std::string& identity, bool create)
  {
    SmartPtr<T> got;
    const service::DO_Repository::Success success = [&got](const SmartPtr<dm::DomainObject>& object) {
      got = SmartPtr<T>(dynamic_cast<T*>(object.get()));
    };
    const service::DO_Repository::Failure failure = [](hx::ErrorID error) {
      ADD_FAILURE() << "the repository answered " << hx::toString(error);
    };
    if (create)
      facade->createOnServer(dm::Identity(identity), success, failure);
    else
      facade->findOnServer(dm::Identity(identity), success, failure);
    main.drain();
    return got;
  }
  SmartPtr<dm::Inquiry> createInquiry(MainThreadQueue& main, const std::string& name)
  {
    return obtain<dm::Inquiry>(main, "Inquiry~" + name, true);
  }
  SmartPtr<dm::Inquiry> findInquiry(MainThreadQueue& main, const std::string& name)
  {
    return obtain<dm::Inquiry>(main, "Inquiry~" + name, false);
  }

  // The session and inquiry factories, as doubles.
  FactoriesDouble factories{*facade};
  hx::ErrorID listError = hx::NoError;
  std::vector<std::string> lookups;
  std::map<std::string, SmartPtr<RecordingComputerInquiries>> lists;
};

// What one attendance operation reported.
struct Report {
  int done = 0;
  std::vector<hx::ErrorID> errors;
  dm::Inquiry::Done success()
  {
    return [this] { ++done; };
  }
  dm::Inquiry::Failure failure()
  {
    return [this](hx::ErrorID error) { errors.push_back(error); };
  }
  bool nothing() const { return done == 0 && errors.empty(); }
};

class InquiryWorld : public ::testing::Test {
protected:
  InquiryWorld()
  {
    for (InquiryProcess* process : {&customer, &supporterSide})
      process->rpc->serverTime = hx::time::DateTime(cStartSeconds, 250);
  }
  ~InquiryWorld() override
  {
    for (const SmartPtr<dm::DomainObject>& object : made) object->onShutdownBegin();
    made.clear();
    main.drain();
  }

  template <class Kind>
  SmartPtr<Kind> user(InquiryProcess& process, const std::string& computer = "pc1")
  {
    SmartPtr<Kind> made_ = process.createUser<Kind>(computer);
    made.push_back(SmartPtr<dm::DomainObject>(made_.get()));
    main.drain();
    return made_;
  }
  // Links three new chats of `process`'s facade (chat, history, notes) to
  // `inquiry`, as the inquiry factory would: what the real read-model
  // factory looks for first.
  void linkNewChats(InquiryProcess& process, dm::Inquiry& inquiry)
  {
    using Link = void (dm::Inquiry::*)(const SmartPtr<dm::Chat>&);
    for (const Link link : std::initializer_list<Link>{&dm::Inquiry::chatIdentity, &dm::Inquiry::historyIdentity,
                                                        &dm::Inquiry::notesIdentity}) {
      SmartPtr<dm::Chat> chat;
      process.facade->createChat(
          [&chat](const SmartPtr<dm::DomainObject>& made_) {
            chat = SmartPtr<dm::Chat>(dynamic_cast<dm::Chat*>(made_.get()));
          },
          [](hx::ErrorID error) { ADD_FAILURE() << hx::toString(error); });
      main.drain();
      ASSERT_TRUE(chat);
      made.push_back(SmartPtr<dm::DomainObject>(chat.get()));
      (inquiry.*link)(chat);
    }
    main.drain();
  }
  // The store's entry of the inquiry as the other clients read it.
  std::map<std::string, std::string> stored(const std::string& name)
  {
    return shared.store().get("Inquiry~" + name).fields;
  }
  // The server clock of both processes, in seconds after the start.
  void clockAt(double seconds)
  {
    const auto ms = static_cast<std::int64_t>(seconds * 1000);
    for (InquiryProcess* process : {&customer, &supporterSide})
      process->rpc->serverTime =
          hx::time::DateTime(cStartSeconds + (250 + ms) / 1000, static_cast<std::uint32_t>((250 + ms) % 1000));
  }

  static constexpr std::int64_t cStartSeconds = 1700000000;

  MainThreadQueue main;
  SharedStore shared;
  InquiryProcess customer{shared, "home-c"};
  InquiryProcess supporterSide{shared, "home-s"};
  std::vector<SmartPtr<dm::DomainObject>> made;
};

}  // namespace application::testing
