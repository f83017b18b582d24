#pragma once
// Doubles of what an inquiry's session link asks of the sessions' code: a
// session published by the process that made it, whose remote function
// "close" answers as its owner's would (not open: sl_WrongState; open: it
// erases itself from its inquiry and answers once that is done), and the
// compound factories of the facade, which record each job ("create …",
// "createWithName …", "destroySession <identity>", "destroyInquiry
// <identity>") and answer posted, as the factories do. Test thread only.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/values/DateTime.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"

#include <string>
#include <vector>

namespace application::testing {

class SessionDouble : public dm::Session {
public:
  static constexpr const char* cTypeName = "Session";
  static constexpr const char* cVersion = "1.1";

  bool open = true;
  // The owner's inquiry, which the session erases itself from.
  SmartPtr<dm::Inquiry> inquiry;
  // What an archive takes of it.
  dm::SessionNameIdentity name;
  std::string lockCode, chat;
  dm::DateTime created;
  dm::Inquiry::ConfigurationPtr configuration;
  std::vector<std::string> closes;  // the callers

  void onCreationDone() override
  {
    dm::Session::onCreationDone();
    registerFunction("close", &SessionDouble::close);
  }
  bool isOpen() const override { return open; }
  // Copies need no state of it.
  void serialize(sl::Message&) const override {}
  dm::SessionNameIdentity sessionNameIdentity() const override { return name; }
  std::string sessionNameLockCode() const override { return lockCode; }
  std::string sessionChatIdentity() const override { return chat; }
  dm::DateTime creationTime() const override { return created; }
  dm::Inquiry::ConfigurationPtr remoteAccessConfig() const override { return configuration; }
  dm::UserIdentity currentPresentingParticipantIdentity() const override { return dm::UserIdentity(); }
  dm::UserIdentity currentControlingParticipantIdentity() const override { return dm::UserIdentity(); }
  void close(const std::string& caller, const Result& onResult, const Failure& onError) override
  {
    closes.push_back(caller);
    if (!open || !inquiry) {
      if (onError) onError(hx::sl_WrongState);
      return;
    }
    open = false;
    inquiry->eraseSession(hx::NoError, dm::SessionIdentity(getAddr()), [onResult] {
      if (onResult) onResult("[]");
    }, onError);
  }
};

class FactoriesDouble {
public:
  // What each creation answers: NoError gives a new published session.
  hx::ErrorID createAnswer = hx::NoError;
  hx::ErrorID destroyAnswer = hx::NoError;
  std::vector<std::string> jobs;
  std::vector<dm::Inquiry::ConfigurationPtr> configurations;
  std::vector<SmartPtr<SessionDouble>> sessions;

  explicit FactoriesDouble(service::DO_Repository& facade) : mFacade(facade)
  {
    service::DO_Repository::CompoundFactories factories;
    factories.createSession = [this](const dm::Inquiry::ConfigurationPtr& configuration,
                                     const SmartPtr<dm::Inquiry>& inquiry, const SmartPtr<dm::Supporter>&,
                                     const service::DO_Repository::SessionFound& success,
                                     const service::DO_Repository::Failure& failure) {
      jobs.push_back("create " + inquiry->getIdentity());
      const std::string n = std::to_string(sessions.size() + 1);
      answerCreation(configuration, inquiry, dm::SessionNameIdentity("SessionName~n" + n), "L" + n, "Chat~c" + n,
                     dm::DateTime(1700000000 + static_cast<std::int64_t>(sessions.size()), 7), success, failure);
    };
    factories.createSessionWithName =
        [this](const dm::Inquiry::ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
               const dm::SessionNameIdentity& name, const std::string& lockCode, const dm::Identity& chat,
               const dm::DateTime& creation, const SmartPtr<dm::Supporter>&,
               const service::DO_Repository::SessionFound& success, const service::DO_Repository::Failure& failure) {
          jobs.push_back("createWithName " + inquiry->getIdentity() + " " + std::string(name) + " " + lockCode + " " +
                         std::string(chat) + " " + creation.toISO8601_w_MS());
          answerCreation(configuration, inquiry, name, lockCode, std::string(chat), creation, success, failure);
        };
    factories.destroySessionByIdentity = [this](const dm::SessionIdentity& session,
                                                const service::DO_Repository::Done& done,
                                                const service::DO_Repository::Failure& failure) {
      jobs.push_back("destroySession " + std::string(session));
      // An empty identity names no session, as the look-up answers.
      const hx::ErrorID error = std::string(session).empty() ? hx::hx_WrongName : destroyAnswer;
      post([done, failure, error] {
        if (error == hx::NoError) {
          if (done) done();
        } else if (failure) {
          failure(error);
        }
      });
    };
    factories.destroyInquiry = [this](const SmartPtr<dm::Inquiry>& inquiry, const service::DO_Repository::Done& done,
                                      const service::DO_Repository::Failure&) {
      jobs.push_back("destroyInquiry " + (inquiry ? inquiry->getIdentity() : std::string("none")));
      post([done] {
        if (done) done();
      });
    };
    facade.setCompoundFactories(factories);
  }

private:
  static void post(const boost::function<void()>& call)
  {
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(call)));
  }
  void answerCreation(const dm::Inquiry::ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
                      const dm::SessionNameIdentity& name, const std::string& lockCode, const std::string& chat,
                      const dm::DateTime& created, const service::DO_Repository::SessionFound& success,
                      const service::DO_Repository::Failure& failure)
  {
    configurations.push_back(configuration);
    SmartPtr<SessionDouble> session;
    if (createAnswer == hx::NoError) {
      session = mFacade.createDistributed<SessionDouble>();
      if (session) {
        session->inquiry = inquiry;
        session->name = name;
        session->lockCode = lockCode;
        session->chat = chat;
        session->created = created;
        session->configuration = configuration;
        sessions.push_back(session);
      }
    }
    const hx::ErrorID error = session ? hx::NoError : (createAnswer == hx::NoError ? hx::sl_WrongState : createAnswer);
    post([success, failure, session, error] {
      if (error == hx::NoError) {
        if (success) success(SmartPtr<dm::Session>(session.get()));
      } else if (failure) {
        failure(error);
      }
    });
  }

  service::DO_Repository& mFacade;
};

}  // namespace application::testing
