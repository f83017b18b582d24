// The supporter and company values and the authentication service against
// the local service's log-in fixture.
#include "LogCapture.h"
#include "TextConversion.h"
#include "log/LogCleaner.h"
#include "middleware/common/MsgFactory.h"
#include "network/CompanyProperties.h"
#include "rpc/ResultDecoding.h"
#include "support/RpcServiceFixture.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

using service::AuthService;
using service::CompanyProperties;
using service::SupporterDescriptionValue;
using service::SupporterRole;
using service::testing::RpcServiceFixture;
using sl::testing::waitFor;

TEST(SupporterRoleTest, RolesPrintAsTheirNamesAndAnythingElseAsUnknown)
{
  const std::pair<unsigned, const char*> cases[] = {
      {1, "localAdmin"}, {2, "supporter"}, {4, "supporterAdmin"},
      {3, "unknown SupporterRole id (3)"}, {8, "unknown SupporterRole id (8)"}, {0, "unknown SupporterRole id (0)"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(hx::toString(static_cast<SupporterRole>(value)), text) << value;
  EXPECT_EQ(hx::fromString<SupporterRole>("supporterAdmin"), service::supporterAdmin);
  SupporterRole role = service::supporter;
  std::istringstream is("Supporter");
  is >> role;
  EXPECT_TRUE(is.fail()) << "names are case-sensitive";
  EXPECT_EQ(role, service::supporter) << "a failed parse leaves the role";
}

TEST(SupporterDescriptionValueTest, RolesAreWrittenAsOneNamePerBitAndReadBackAsTheirSum)
{
  const std::pair<unsigned, const char*> written[] = {
      {6, R"(["supporter","supporterAdmin"])"},
      {1, R"(["localAdmin"])"},
      {0, "[]"},
      {8, R"x(["unknown SupporterRole id (8)"])x"},
  };
  for (const auto& [roles, names] : written) {
    const SupporterDescriptionValue value("Display", "account", "+49 1", static_cast<SupporterRole>(roles));
    EXPECT_EQ(std::string(sl::Args(value)), std::string(R"([["1.0","account","Display","+49 1",)") + names + "]]")
        << roles;
  }
  EXPECT_EQ(std::string(sl::Args(SupporterDescriptionValue())), R"([["1.0","","","",["localAdmin"]]])");

  const std::pair<const char*, unsigned> read[] = {
      {R"(["supporterAdmin","localAdmin"])", 5},
      {"[]", 0},
      {R"(["supporter","boss"])", 2},  // a name that is no role adds nothing
      {R"(["supporter","supporter"])", 2},
  };
  for (const auto& [names, roles] : read) {
    const auto decoded = service::results::decode<SmartPtr<SupporterDescriptionValue>>(
        std::string(R"([["0.7","acc","Disp","123",)") + names + "]]");
    ASSERT_TRUE(decoded && std::get<0>(*decoded)) << names;
    const auto& value = *std::get<0>(*decoded);
    EXPECT_EQ(static_cast<unsigned>(value.mRoles), roles) << names;
    EXPECT_EQ(value.mVersion, "0.7");
    EXPECT_EQ(value.mAccountName, "acc");
    EXPECT_EQ(value.mDisplayName, "Disp");
    EXPECT_EQ(value.mPhone, "123");
  }
}

TEST(CompanyPropertiesTest, ACompanyKeepsTheVersionItCarriedAndIsWrittenAsOneDotZero)
{
  const auto decoded = service::results::decode<SmartPtr<CompanyProperties>>(
      R"([["9.9","mail@x","Firm",[["1.0","a","A","1",["supporter"]],["1.0","b","B","2",[]]]]])");
  ASSERT_TRUE(decoded && std::get<0>(*decoded));
  const CompanyProperties& company = *std::get<0>(*decoded);
  EXPECT_EQ(company.mVersion, "9.9");
  EXPECT_EQ(company.mEmail, "mail@x");
  EXPECT_EQ(company.mCompanyName, "Firm");
  ASSERT_EQ(company.mRegisteredSupporters.size(), 2u);
  EXPECT_EQ(company.mRegisteredSupporters[1]->mAccountName, "b");
  EXPECT_EQ(std::string(sl::Args(company)),
            R"([["1.0","mail@x","Firm",[["1.0","a","A","1",["supporter"]],["1.0","b","B","2",[]]]]])");
}

class AuthServiceTest : public RpcServiceFixture {
protected:
  void SetUp() override
  {
    RpcServiceFixture::SetUp();
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/auth.json";
    std::ofstream(path) << R"({"companies":[
        {"accountId":"acc-1","companyId":"C-1","name":"Firm","email":"firm@example.org"},
        {"accountId":"acc-2","companyId":"C-2","name":"Empty","email":"empty@example.org"}],
      "supporters":[
        {"account":"alice","password":"se\"cr\\et","displayName":"Alice A.","phone":"+49 1",
         "roles":["supporter","supporterAdmin"],"company":"acc-1"},
        {"account":"bob","password":"x","displayName":"Bob","phone":"","roles":[],"company":"acc-1"}]})";
    ASSERT_TRUE(command(R"({"cmd":"auth.fixture","file":")" + path + "\"}"));
    makeRegistry();
    auth = serviceOf<AuthService>();
  }
  void TearDown() override
  {
    onOwner([&] { auth.reset(); });
    RpcServiceFixture::TearDown();
  }

  SmartPtr<AuthService> auth;
};

const std::string cPassword = "se\"cr\\et";

TEST_F(AuthServiceTest, ALogInReturnsAccountCompanyAndSupporterOnTheServicesThread)
{
  norvale::testing::LogCapture log;
  ASSERT_TRUE(connectRpc());
  EXPECT_TRUE(on([&] { return auth->isWorking(); }));
  std::thread::id owner, ran;
  std::string account;
  SmartPtr<CompanyProperties> company;
  SmartPtr<SupporterDescriptionValue> supporter;
  onOwner([&] {
    owner = std::this_thread::get_id();
    auth->loginViaUserCredentials(
        "alice", cPassword,
        [&](const std::string& id, const SmartPtr<CompanyProperties>& c, const SmartPtr<SupporterDescriptionValue>& s) {
          ran = std::this_thread::get_id();
          account = id;
          company = c;
          supporter = s;
        },
        record.onError("login"));
    auth->loginViaUserCredentials("alice", "wrong", AuthService::OnLogin(), record.onError("wrong"));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return company && record.size() == 1; }); }));
  EXPECT_EQ(on([&] { return ran; }), owner);
  EXPECT_EQ(on([&] { return account; }), "acc-1");
  onOwner([&] {
    EXPECT_EQ(company->mCompanyName, "Firm");
    EXPECT_EQ(company->mEmail, "firm@example.org");
    ASSERT_EQ(company->mRegisteredSupporters.size(), 2u);
    EXPECT_EQ(company->mRegisteredSupporters[0]->mAccountName, "alice");
    EXPECT_EQ(supporter->mDisplayName, "Alice A.");
    EXPECT_EQ(supporter->mRoles, static_cast<SupporterRole>(6));
  });
  EXPECT_EQ(static_cast<int>(record.events()[0].error), 100235) << "the server's refusal";

  // The password reaches no log line, and the scrubber blanks it in the
  // request as the endpoint writes it.
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("cr\\\\et"), std::string::npos) << line.text;
  service::middleware::MsgFactory factory;
  factory.setHome("mac-1.$1234");
  const std::string request =
      *factory.createOutgoingRpcMsg(service::middleware::Addr("server/auth::loginViaUserCredentials"),
                                    sl::Args(std::string("alice"), cPassword))
           ->asCompactJson();
  ASSERT_NE(request.find("cr\\\\et"), std::string::npos) << request;
  const std::string cleaned = hx::LogCleaner::cleanLogLine(request);
  EXPECT_EQ(cleaned.find("cr\\\\et"), std::string::npos) << cleaned;
  EXPECT_NE(cleaned.find("alice"), std::string::npos) << cleaned;
}

TEST_F(AuthServiceTest, TheOtherCallsSendTheirParamsAndReportSuccessOrTheirError)
{
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(command(R"({"cmd":"log.clear"})"));
  ASSERT_TRUE(command(R"({"cmd":"rpc.fault","member":"auth::logoff","kind":"result","result":["anything",1],"count":1})"));
  SmartPtr<CompanyProperties> empty, unknown;
  onOwner([&] {
    auth->logoff([&] { record.onResult("logoff")(""); }, record.onError("logoff"));
    auth->identifyCompany("C-2", [&](const SmartPtr<CompanyProperties>& c) { empty = c; }, record.onError("identify"));
    auth->identifyCompany("C-9", [&](const SmartPtr<CompanyProperties>& c) { unknown = c; },
                          record.onError("unknown"));
    auth->bindEndpoint("other-name", "uid-1", [&] { record.onResult("bind")(""); }, record.onError("bind"));
  });
  ASSERT_TRUE(waitForEvents(3));
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(empty); }); }));
  std::map<std::string, service::testing::CallRecord::Event> byTag;
  for (const auto& event : record.events()) byTag[event.tag] = event;
  EXPECT_TRUE(byTag["logoff"].ok);
  EXPECT_TRUE(byTag["bind"].ok);
  EXPECT_EQ(static_cast<int>(byTag["unknown"].error), 100522);
  EXPECT_FALSE(on([&] { return bool(unknown); }));
  EXPECT_TRUE(on([&] { return empty->mRegisteredSupporters.empty() && empty->mCompanyName == "Empty"; }));
  EXPECT_EQ(paramsOf(logged("server/auth::logoff")[0]), "[]");
  EXPECT_EQ(paramsOf(logged("server/auth::identify", "in", 2)[0]), R"(["C-2"])");
  EXPECT_EQ(paramsOf(logged("\"server/auth::bindEndpoint\"")[0]), R"(["other-name","uid-1"])");
}

TEST_F(AuthServiceTest, ALogInResultThatCannotBeDecodedEndsInAnError)
{
  ASSERT_TRUE(connectRpc());
  ASSERT_TRUE(command(
      R"({"cmd":"rpc.fault","member":"auth::loginViaUserCredentials","kind":"result","result":["acc-1","C-1"],"count":1})"));
  bool succeeded = false;
  onOwner([&] {
    auth->loginViaUserCredentials(
        "alice", cPassword,
        [&](const std::string&, const SmartPtr<CompanyProperties>&, const SmartPtr<SupporterDescriptionValue>&) {
          succeeded = true;
        },
        record.onError("login"));
  });
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(record.events()[0].error, hx::sl_DataContentError);
  EXPECT_FALSE(on([&] { return succeeded; }));
}

}  // namespace
