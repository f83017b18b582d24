#pragma once
// Doubles of what an inquiry's session link asks of the sessions' code: a
// session published by the process that made it, set up from the creation
// helper the session factory fills for a real session, whose remote function
// "close" answers as its owner's would (not open: sl_WrongState; open: it
// erases itself from its inquiry and answers once that is done), and the
// compound factories of the facade, which record each job ("create …",
// "createWithName …", "destroySession <identity>", "destroyInquiry
// <identity>") and answer posted, as the factories do. Test thread only.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/log/LogEventToChatService.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/session/SessionCreationHelper.h"
#include "domainmodel/session/SessionNameIdentity.h"
#include "domainmodel/session/Taxameter.h"
#include "domainmodel/user/Supporter.h"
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

  // What a real session takes from the factory's helper, as far as the
  // link and the archive read it.
  void set(const SmartPtr<dm::SessionCreationHelper>& helper)
  {
    if (!helper) return;
    inquiry = helper->m_inquiry;
    name = dm::SessionNameIdentity(helper->m_sessionNameIdentity);
    lockCode = helper->m_lockCode;
    created = helper->m_creationTime;
    configuration = helper->m_configuration;
  }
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
                                     const SmartPtr<dm::Inquiry>& inquiry, const SmartPtr<dm::Supporter>& supporter,
                                     const service::DO_Repository::SessionFound& success,
                                     const service::DO_Repository::Failure& failure) {
      jobs.push_back("create " + inquiry->getIdentity());
      const std::string n = std::to_string(sessions.size() + 1);
      answerCreation(supporter, configuration, inquiry, dm::SessionNameIdentity("SessionName~n" + n), "L" + n,
                     "Chat~c" + n, dm::DateTime(1700000000 + static_cast<std::int64_t>(sessions.size()), 7), success,
                     failure);
    };
    factories.createSessionWithName =
        [this](const dm::Inquiry::ConfigurationPtr& configuration, const SmartPtr<dm::Inquiry>& inquiry,
               const dm::SessionNameIdentity& name, const std::string& lockCode, const dm::Identity& chat,
               const dm::DateTime& creation, const SmartPtr<dm::Supporter>& supporter,
               const service::DO_Repository::SessionFound& success, const service::DO_Repository::Failure& failure) {
          jobs.push_back("createWithName " + inquiry->getIdentity() + " " + std::string(name) + " " + lockCode + " " +
                         std::string(chat) + " " + creation.toISO8601_w_MS());
          answerCreation(supporter, configuration, inquiry, name, lockCode, std::string(chat), creation, success,
                         failure);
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
  // The session is made from the helper a real factory fills; the double
  // has no meter, log-event poster or notes chat.
  void answerCreation(const SmartPtr<dm::Supporter>& supporter, const dm::Inquiry::ConfigurationPtr& configuration,
                      const SmartPtr<dm::Inquiry>& inquiry, const dm::SessionNameIdentity& name,
                      const std::string& lockCode, const std::string& chat, const dm::DateTime& created,
                      const service::DO_Repository::SessionFound& success,
                      const service::DO_Repository::Failure& failure)
  {
    configurations.push_back(configuration);
    SmartPtr<SessionDouble> session;
    if (createAnswer == hx::NoError) {
      session = mFacade.createDistributed<SessionDouble>(dm::SessionCreationHelper::create(
          supporter, SmartPtr<dm::Taxameter>(), SmartPtr<dm::LogEventToChatService>(), inquiry, configuration,
          SmartPtr<dm::Chat>(), name, lockCode, dm::SplashScreenUrlValue(), created));
      if (session) {
        session->chat = chat;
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
