// The authentication object against the local service's log-in fixture:
// the fields and the order in which a log-in sets them, what a failed
// log-in, a failed log-off and a second log-in change, empty result
// functions on every path, and no password in any log line.
#include "LogCapture.h"
#include "domainmodel/authentication/AuthenticationImpl.h"
#include "network/CompanyProperties.h"
#include "network/SupporterDescriptionValue.h"
#include "service/DO_Repository.h"
#include "support/MainThreadQueue.h"
#include "support/RpcServiceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::Authentication;
using application::dm::AuthenticationImpl;
using application::dm::DateTime;
using application::service::DO_Repository;
using service::CompanyProperties;
using service::SupporterDescriptionValue;
using sl::testing::waitFor;

const std::string cPassword = "pa\"ss\\w0rd-4711";

// The state at each change request, to see in which order a log-in sets
// the fields; and the deliveries of the change signal.
class RecordingAuthentication : public AuthenticationImpl {
public:
  struct Snapshot {
    bool loggedIn;
    const CompanyProperties* company;
    std::string identity;
    const SupporterDescriptionValue* supporter;
    std::int64_t logonMs;
    hx::ErrorID error;
  };
  void notifyChange() override
  {
    snapshots.push_back(now());
    AuthenticationImpl::notifyChange();
  }
  void notifyError() override
  {
    errorNotes.push_back(lastError());
    AuthenticationImpl::notifyError();
  }
  Snapshot now() const
  {
    return {isLoggedIn(),      companyProperties().get(), companyIdentity(), supporterConfig().get(),
            lastLogon().totalMs(), lastError()};
  }
  std::vector<Snapshot> snapshots;
  std::vector<hx::ErrorID> errorNotes;
};

struct DeliveryCounter : hx::delegate::CallBack {
  int deliveries = 0;
  void changed() { ++deliveries; }
};

// What the result functions heard.
struct Results {
  std::vector<hx::ErrorID> codes;
  Authentication::Result function()
  {
    return [this](hx::ErrorID error) { codes.push_back(error); };
  }
};

class AuthenticationTest : public service::testing::RpcServiceFixture {
protected:
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/auth.json";
    std::ofstream(path) << R"({"companies":[
        {"accountId":"acc-1","companyId":"C-1","name":"Firm","email":"firm@example.org"}],
      "supporters":[
        {"account":"alice","password":"pa\"ss\\w0rd-4711","displayName":"Alice A.","phone":"+49 1",
         "roles":["supporter","supporterAdmin"],"company":"acc-1"},
        {"account":"bob","password":"pa\"ss\\w0rd-4711","displayName":"Bob","phone":"","roles":[],
         "company":"acc-1"}]})";
    ASSERT_TRUE(command(R"({"cmd":"auth.fixture","file":")" + path + "\"}"));
    makeRegistry();
    ASSERT_TRUE(connectRpc());
    onOwner([this] {
      facade.reset(DO_Repository::createIsolated_Repository(registry.get()));
      facade->localRepo()->creator().registerType<RecordingAuthentication>();
      const SmartPtr<Authentication> made = facade->instance<Authentication>();
      auth = SmartPtr<RecordingAuthentication>(dynamic_cast<RecordingAuthentication*>(made.get()));
      ASSERT_TRUE(auth);
      auth->changeSignal().connect(&observer, &DeliveryCounter::changed);
    });
    // The creation's one notification has come.
    ASSERT_TRUE(waitFor([&] { return on([&] { return observer.deliveries; }) >= 1; }));
    onOwner([this] {
      observer.deliveries = 0;
      auth->snapshots.clear();
    });
  }
  void TearDown() override
  {
    onOwner([this] {
      observer.disconnect_all();
      auth.reset();
      facade.reset();
    });
    RpcServiceFixture::TearDown();
  }

  // Logs in and waits for the one answer.
  hx::ErrorID login(const std::string& user, const std::string& password)
  {
    Results results;
    onOwner([&] { auth->login_wAccount(user, password, results.function()); });
    EXPECT_TRUE(waitFor([&] { return on([&] { return results.codes.size(); }) >= 1; }));
    settle();
    return on([&] { return results.codes.size() == 1 ? results.codes[0] : hx::hx_WrongParameter; });
  }
  hx::ErrorID logoff()
  {
    Results results;
    onOwner([&] { auth->logoff(results.function()); });
    EXPECT_TRUE(waitFor([&] { return on([&] { return results.codes.size(); }) >= 1; }));
    settle();
    return on([&] { return results.codes.size() == 1 ? results.codes[0] : hx::hx_WrongParameter; });
  }
  // Lets the queued notifications of the owner thread run.
  void settle()
  {
    for (int i = 0; i < 3; ++i) onOwner([] {});
  }

  std::unique_ptr<DO_Repository> facade;
  SmartPtr<RecordingAuthentication> auth;
  DeliveryCounter observer;
};

TEST_F(AuthenticationTest, BeforeAnyLogInNothingIsHeldButAnEmptyCompany)
{
  onOwner([&] {
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_EQ(std::string(auth->companyIdentity()), "");
    ASSERT_TRUE(auth->companyProperties());
    EXPECT_EQ(auth->companyProperties()->mCompanyName, "");
    EXPECT_FALSE(auth->supporterConfig());
    EXPECT_TRUE(auth->lastLogon().empty());
    EXPECT_EQ(auth->lastError(), hx::NoError);
    EXPECT_TRUE(auth->isWorking());
    EXPECT_EQ(auth->getType(), "Authentication");
  });
}

TEST_F(AuthenticationTest, ALogInSetsItsFieldsInOrderAndTellsTheObserversOnce)
{
  const DateTime before = DateTime::Current();
  EXPECT_EQ(login("alice", cPassword), hx::NoError);
  onOwner([&] {
    EXPECT_EQ(observer.deliveries, 1);
    ASSERT_EQ(auth->snapshots.size(), 5u);
    const auto& s = auth->snapshots;
    // Logged in first, then company, identity, supporter and log-on time.
    EXPECT_TRUE(s[0].loggedIn);
    EXPECT_EQ(s[0].identity, "");
    EXPECT_NE(s[1].company, s[0].company);
    EXPECT_EQ(s[1].identity, "");
    EXPECT_EQ(s[2].identity, "CompanyAccount~acc-1");
    EXPECT_EQ(s[2].supporter, nullptr);
    EXPECT_NE(s[3].supporter, nullptr);
    EXPECT_EQ(s[3].logonMs, 0);
    EXPECT_NE(s[4].logonMs, 0);

    EXPECT_EQ(auth->companyProperties()->mCompanyName, "Firm");
    EXPECT_EQ(auth->companyProperties()->mEmail, "firm@example.org");
    EXPECT_EQ(auth->supporterConfig()->mDisplayName, "Alice A.");
    EXPECT_EQ(auth->supporterConfig()->mAccountName, "alice");
    // The server's clock, here the same machine's.
    EXPECT_LE(std::llabs(auth->lastLogon().totalMs() - before.totalMs()), 60'000);
    EXPECT_EQ(auth->lastError(), hx::NoError);
    EXPECT_TRUE(auth->errorNotes.empty()) << "NoError was already the last error";
  });
}

TEST_F(AuthenticationTest, AFailedLogInAfterAGoodOneEmptiesTheCompanyAndKeepsDescriptionAndLogOn)
{
  ASSERT_EQ(login("alice", cPassword), hx::NoError);
  const auto held = on([&] { return auth->now(); });
  EXPECT_EQ(login("alice", "wrong"), hx::sl_WrongCredentials);
  onOwner([&] {
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_EQ(std::string(auth->companyIdentity()), "");
    ASSERT_TRUE(auth->companyProperties());
    EXPECT_NE(auth->companyProperties().get(), held.company);
    EXPECT_EQ(auth->companyProperties()->mCompanyName, "");
    EXPECT_EQ(auth->supporterConfig().get(), held.supporter);
    EXPECT_EQ(auth->lastLogon().totalMs(), held.logonMs);
    EXPECT_EQ(auth->lastError(), hx::sl_WrongCredentials);
    EXPECT_EQ(auth->errorNotes, std::vector<hx::ErrorID>{hx::sl_WrongCredentials});
  });
}

TEST_F(AuthenticationTest, LogOffEndsTheLogInAlsoWhenTheServerFails)
{
  ASSERT_EQ(login("alice", cPassword), hx::NoError);
  EXPECT_EQ(logoff(), hx::NoError);
  onOwner([&] {
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_EQ(std::string(auth->companyIdentity()), "");
    EXPECT_EQ(auth->lastError(), hx::NoError);
    EXPECT_TRUE(auth->supporterConfig()) << "the description stays";
  });

  ASSERT_EQ(login("alice", cPassword), hx::NoError);
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::logoff","kind":"error","code":100200,"count":1})"));
  EXPECT_EQ(logoff(), hx::sl_ConnectionClosed);
  onOwner([&] {
    EXPECT_FALSE(auth->isLoggedIn());
    EXPECT_EQ(std::string(auth->companyIdentity()), "");
    EXPECT_EQ(auth->companyProperties()->mCompanyName, "");
    EXPECT_EQ(auth->lastError(), hx::sl_ConnectionClosed);
  });
}

TEST_F(AuthenticationTest, ASecondLogInToTheSameAccountChangesTheCompanyButNotTheIdentity)
{
  ASSERT_EQ(login("alice", cPassword), hx::NoError);
  const auto first = on([&] { return auth->now(); });
  onOwner([&] { auth->snapshots.clear(); });
  ASSERT_EQ(login("bob", cPassword), hx::NoError);
  onOwner([&] {
    EXPECT_EQ(std::string(auth->companyIdentity()), "CompanyAccount~acc-1");
    EXPECT_NE(auth->companyProperties().get(), first.company);
    EXPECT_EQ(auth->supporterConfig()->mDisplayName, "Bob");
    // Still logged in and the same identity: requests for the company, the
    // supporter and (when the server's clock moved on) the log-on time.
    ASSERT_GE(auth->snapshots.size(), 2u);
    EXPECT_NE(auth->snapshots[0].company, first.company);
    EXPECT_EQ(auth->snapshots[0].identity, "CompanyAccount~acc-1");
    EXPECT_NE(auth->snapshots[1].supporter, first.supporter);
    EXPECT_LE(auth->snapshots.size(), 3u);
  });
}

TEST_F(AuthenticationTest, EmptyResultFunctionsAreAcceptedOnEveryPath)
{
  // Log-in success, log-in failure, log-off success, log-off failure. A
  // call of an empty function would throw into the endpoint, which would
  // drop the answer with a "could not decode" line.
  norvale::testing::LogCapture log;
  onOwner([&] { auth->login_wAccount("alice", cPassword, {}); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return auth->isLoggedIn(); }); }));
  onOwner([&] { auth->login_wAccount("alice", "wrong", {}); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return auth->lastError() == hx::sl_WrongCredentials; }); }));
  onOwner([&] { auth->login_wAccount("alice", cPassword, {}); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return auth->isLoggedIn(); }); }));
  onOwner([&] { auth->logoff({}); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !auth->isLoggedIn(); }); }));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::logoff","kind":"error","code":100200,"count":1})"));
  onOwner([&] { auth->logoff({}); });
  EXPECT_TRUE(waitFor([&] { return on([&] { return auth->lastError() == hx::sl_ConnectionClosed; }); }));
  for (const auto& line : log.linesWith("could not decode")) ADD_FAILURE() << line.text;
}

TEST_F(AuthenticationTest, ThePasswordReachesNoLogLine)
{
  norvale::testing::LogCapture log;
  ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
  ASSERT_EQ(login("alice", cPassword), hx::NoError);
  ASSERT_EQ(logoff(), hx::NoError);
  EXPECT_EQ(login("alice", cPassword + "x"), hx::sl_WrongCredentials);
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("w0rd-4711"), std::string::npos) << line.text;
  // The JSON-RPC traffic as the service logged it: both log-ins and the
  // log-off are there, the password in none.
  const std::vector<std::string> logins = logged("auth::loginViaUserCredentials", "in", 2);
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logged("auth::logoff", "in").size(), 1u);
  for (const std::string& text : logins) {
    EXPECT_NE(text.find("alice"), std::string::npos) << text;
    EXPECT_EQ(text.find("w0rd-4711"), std::string::npos) << text;
  }
}

TEST(AuthenticationWithoutService, BothCallsAnswerWrongStateLaterAndEndTheLogIn)
{
  application::testing::MainThreadQueue main;
  service::ServiceRepository noServices;
  std::unique_ptr<DO_Repository> facade(DO_Repository::createIsolated_Repository(&noServices));
  facade->localRepo()->creator().registerType<AuthenticationImpl>();
  const SmartPtr<Authentication> auth = facade->instance<Authentication>();
  ASSERT_TRUE(auth);
  Results results;
  auth->login_wAccount("alice", cPassword, results.function());
  auth->logoff(results.function());
  EXPECT_TRUE(results.codes.empty()) << "answered inside the call";
  main.drain();
  EXPECT_EQ(results.codes, (std::vector<hx::ErrorID>{hx::sl_WrongState, hx::sl_WrongState}));
  EXPECT_FALSE(auth->isLoggedIn());
  EXPECT_FALSE(auth->isWorking());
  EXPECT_EQ(auth->lastError(), hx::sl_WrongState);
}

}  // namespace
