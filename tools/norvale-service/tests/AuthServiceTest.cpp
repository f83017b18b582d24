// The log-in methods over the rpc listener, answered from a fixture file:
// exact results, refusals, the fixture replaced through the control, and no
// fixture password in the call log or the executable's output.
#include "TestFolders.h"
#include "support/RpcServiceTest.h"
#include "support/ServiceProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using nsvc::test::TestLineClient;

namespace {

constexpr const char* kPassword = "s3cret-Pass";

// Jo's roles are listed out of bit order; the answer names them lowest bit first.
const std::string kFixture = R"({
  "companies": [
    {"accountId": "A-1", "companyId": "C-100", "name": "Acme", "email": "info@acme.example"},
    {"accountId": "A-2", "companyId": "C-200", "name": "Empty Ltd", "email": "e@empty.example"}
  ],
  "supporters": [
    {"account": "jo", "password": "s3cret-Pass", "displayName": "Jo Doe", "phone": "+49 1",
     "roles": ["supporterAdmin", "supporter"], "company": "A-1"},
    {"account": "al", "password": "other", "displayName": "Al", "phone": "", "roles": ["localAdmin"], "company": "A-1"}
  ]
})";

const std::string kJo = R"(["1.0","jo","Jo Doe","+49 1",["supporter","supporterAdmin"]])";
const std::string kAcme = R"(["1.0","info@acme.example","Acme",[)" + kJo + R"(,["1.0","al","Al","",["localAdmin"]]]])";

std::string fixtureFile(const std::string& name, const std::string& text)
{
  const std::string path = norvale::testing::testFolder() + "/" + name;
  std::ofstream(path) << text;
  return path;
}

std::string request(const std::string& method, const std::string& params, const std::string& id = R"(["c",1])")
{
  return R"({"method":")" + method + R"(","params":)" + params + R"(,"id":)" + id + "}";
}

class AuthServiceTest : public nsvc::test::RpcServiceTest {
protected:
  void start(const std::string& fixture)
  {
    config_.authFixtureFile = fixture;
    RpcServiceTest::start();
  }
};

TEST_F(AuthServiceTest, AnswersLogInLogOffAndIdentifyFromTheFixture)
{
  start(fixtureFile("fixture.json", kFixture));
  auto c = client();
  const std::string id = R"(["c",1])";
  const std::string wrongCredentials = R"({"error":[100235,"sl_WrongCredentials"],"id":["c",1]})";
  const std::string badParams = R"({"error":[100002,"sl_DataContentError"],"id":["c",1]})";
  const std::pair<std::string, std::string> cases[] = {
    {request("server/auth::loginViaUserCredentials", R"(["jo","s3cret-Pass"])"),
     R"({"result":["A-1","C-100",)" + kJo + "," + kAcme + R"(],"id":["c",1]})"},
    {request("server/auth::loginViaUserCredentials", R"(["jo","s3cret-pass"])"), wrongCredentials},
    {request("server/auth::loginViaUserCredentials", R"(["jo",""])"), wrongCredentials},
    {request("server/auth::loginViaUserCredentials", R"(["nobody","s3cret-Pass"])"), wrongCredentials},
    {request("server/auth::loginViaUserCredentials", R"(["jo"])"), badParams},
    {request("server/auth::loginViaUserCredentials", R"(["jo",7])"), badParams},
    {request("server/auth::identify", R"(["C-100"])"), R"({"result":[)" + kAcme + R"(],"id":["c",1]})"},
    {request("server/auth::identify", R"(["C-200"])"),
     R"({"result":[["1.0","e@empty.example","Empty Ltd",[]]],"id":["c",1]})"},
    {request("server/auth::identify", R"(["A-1"])"), R"({"error":[100522,"hx_DoesNotExists"],"id":["c",1]})"},
    {request("server/auth::identify", R"([])"), badParams},
    {request("server/auth::logoff", R"([])"), R"({"result":[],"id":["c",1]})"},
    {request("server/auth::logoff", R"(["jo"])"), badParams},
  };
  for (const auto& [text, answer] : cases)
    EXPECT_EQ(c->ask(text), answer) << text;
}

TEST_F(AuthServiceTest, KeepsFixturePasswordsOutOfTheCallLog)
{
  start(fixtureFile("fixture.json", kFixture));
  auto c = client();
  ASSERT_EQ(c->ask(request("server/auth::bindEndpoint", R"(["c","u"])")), R"({"result":["c"],"id":["c",1]})");
  auto d = client();
  ASSERT_EQ(d->ask(request("server/auth::bindEndpoint", R"(["d","u"])", R"(["d",1])")),
            R"({"result":["d"],"id":["d",1]})");
  ASSERT_NE(c->ask(request("server/auth::loginViaUserCredentials", R"(["jo","s3cret-Pass"])")).find("A-1"),
            std::string::npos);
  // Also a log-in sent to another endpoint, as it comes in and as it goes out.
  ASSERT_TRUE(c->send(request("d/auth::loginViaUserCredentials", R"(["al","other"])", R"(["c",2])")));
  ASSERT_TRUE(d->line());
  const std::string log = service_->command(R"({"cmd":"log"})");
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
  EXPECT_EQ(log.find("other\\\""), std::string::npos) << log;
  EXPECT_NE(log.find(R"(\"params\":[\"jo\",\"********\"])"), std::string::npos) << log;
  const std::string routed = R"(\"params\":[\"al\",\"********\"])";
  std::size_t blanked = 0;
  for (auto at = log.find(routed); at != std::string::npos; at = log.find(routed, at + 1))
    ++blanked;
  EXPECT_EQ(blanked, 2u) << "in from c, out to d: " << log;
}

TEST_F(AuthServiceTest, TheControlReplacesTheFixtureAndKeepsItWhenTheNewOneIsRefused)
{
  start("");
  auto c = client();
  const std::string login = request("server/auth::loginViaUserCredentials", R"(["jo","s3cret-Pass"])");
  EXPECT_EQ(c->ask(login), R"({"error":[100235,"sl_WrongCredentials"],"id":["c",1]})") << "nobody without a fixture";

  const std::string good = fixtureFile("good.json", kFixture);
  EXPECT_EQ(service_->command(R"({"cmd":"auth.fixture","file":")" + good + "\"}"), R"({"ok":true})");
  EXPECT_NE(c->ask(login).find(R"({"result":["A-1",)"), std::string::npos);

  const std::string refused[] = {
    "not json",
    R"({"companies":[],"supporters":[{"account":"x","password":"p","displayName":"","phone":"","roles":[],"company":"A-9"}]})",
    R"({"companies":[],"supporters":[{"account":"x","password":"p","displayName":"","phone":"","roles":["boss"],"company":"A-9"}]})",
    R"({"companies":[{"accountId":"A","companyId":"C","name":"n","email":"e"},{"accountId":"A","companyId":"D","name":"n","email":"e"}],"supporters":[]})",
    R"({"companies":[{"accountId":"A","companyId":"C","name":"n"}],"supporters":[]})",
  };
  for (const auto& text : refused) {
    const std::string answer = service_->command(R"({"cmd":"auth.fixture","file":")" + fixtureFile("bad.json", text) + "\"}");
    EXPECT_EQ(answer.rfind(R"({"ok":false,"error":)", 0), 0u) << text;
    EXPECT_EQ(answer.find("\"p\""), std::string::npos) << answer;
  }
  EXPECT_NE(c->ask(login).find(R"({"result":["A-1",)"), std::string::npos) << "the good fixture stayed";
}

TEST(AuthServiceExecutableTest, ReadsTheFixtureNamedAtStartAndPrintsNoPassword)
{
  nsvc::test::ServiceProcess service(NORVALE_SERVICE_EXE,
                                     {"--auth-fixture", fixtureFile("fixture.json", kFixture), "--http-port", "-1"});
  ASSERT_TRUE(service.started());
  TestLineClient c(service.port("rpc"));
  EXPECT_EQ(c.ask(request("server/auth::loginViaUserCredentials", R"(["jo","s3cret-Pass"])")),
            R"({"result":["A-1","C-100",)" + kJo + "," + kAcme + R"(],"id":["c",1]})");
  EXPECT_EQ(service.command(R"({"cmd":"log"})").find(kPassword), std::string::npos);
  EXPECT_EQ(service.stop(), 0);
  EXPECT_EQ(service.process().text(nsvc::test::ChildProcess::Output).find(kPassword), std::string::npos);
  EXPECT_EQ(service.process().text(nsvc::test::ChildProcess::Errors).find(kPassword), std::string::npos);

  nsvc::test::ChildProcess refused({NORVALE_SERVICE_EXE, "--auth-fixture", fixtureFile("bad.json", "[]")});
  EXPECT_EQ(nsvc::test::ChildProcess::exitCode(refused.wait()), 1);
  EXPECT_NE(refused.text(nsvc::test::ChildProcess::Errors).find("fixture"), std::string::npos);
}

}  // namespace
