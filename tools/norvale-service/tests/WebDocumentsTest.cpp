// The web documents as the client's handshake and web access fetch them,
// scripted through the control commands.
#include "Service.h"
#include "ServiceConfig.h"
#include "support/TestHttpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using nsvc::test::ClientResponse;
using nsvc::test::TestHttpClient;

namespace {

class WebDocumentsTest : public testing::Test {
protected:
  void SetUp() override
  {
    config_.httpPort.reset();
    config_.webPort = 0;
    service_ = std::make_unique<nsvc::Service>(config_);
    ASSERT_NO_THROW(service_->start());
    client_ = std::make_unique<TestHttpClient>(service_->webPort());
  }

  ClientResponse get(const std::string& target) { return client_->request("GET", target, "", ""); }
  void script(const std::string& fields)
  {
    ASSERT_EQ(service_->command(R"({"cmd":"web.set",)" + fields + "}"), R"({"ok":true})") << fields;
  }
  std::string fetches(const std::string& path)
  {
    return service_->command(R"({"cmd":"web.fetches","path":")" + path + R"("})");
  }

  nsvc::ServiceConfig config_;
  std::unique_ptr<nsvc::Service> service_;
  std::unique_ptr<TestHttpClient> client_;
};

TEST_F(WebDocumentsTest, ServesTheDefaultDocumentsWithoutAge)
{
  const ClientResponse alive = get("/alive/check.json");
  EXPECT_EQ(alive.status, 200u);
  EXPECT_EQ(alive.body, R"(["ok",[]])");
  EXPECT_EQ(alive.header("Content-Type"), "application/json");
  EXPECT_EQ(alive.header("Age"), "");

  const ClientResponse services = get("/services.json?x=1");
  EXPECT_EQ(services.status, 200u);
  for (const char* key : {R"("jumpLinkBaseUrl","http://127.0.0.1)", R"("s3BucketUrl","norvale-local.s3.nsvc.test")",
                          R"("s3BucketName",")", R"("portalBaseUrl","http://127.0.0.1)"})
    EXPECT_NE(services.body.find(key), std::string::npos) << key << " in " << services.body;
  EXPECT_EQ(get("/nothing.json").status, 404u);
  EXPECT_EQ(fetches("/services.json"), R"({"ok":true,"fetches":1})") << "counted without the query";
}

TEST_F(WebDocumentsTest, ServesWhatIsScripted)
{
  struct Case {
    std::string fields;
    unsigned status;
    std::string body;
  };
  const Case cases[] = {
    {R"("body":"[\"ok\",[\"2.1\",\"3\"]]")", 200, R"(["ok",["2.1","3"]])"},
    {R"("body":"[\"try again within seconds\",30,\"busy\"]")", 200, R"(["try again within seconds",30,"busy"])"},
    {R"("body":"")", 200, ""},
    {R"("body":"{\"no\":\"array\"}")", 200, R"({"no":"array"})"},
    {R"("status":500,"body":"oops")", 500, "oops"},
  };
  for (const auto& [fields, status, body] : cases) {
    script(R"("path":"/alive/check.json",)" + fields);
    const ClientResponse answer = get("/alive/check.json");
    EXPECT_EQ(answer.status, status) << fields;
    EXPECT_EQ(answer.body, body) << fields;
  }

  script(R"("path":"/services.json","body":"[\"odd\"]","headers":[["Cache-Control","max-age=60"],["Age","5"],["age","6"]])");
  const ClientResponse services = get("/services.json");
  EXPECT_EQ(services.body, R"(["odd"])");
  EXPECT_EQ(services.header("Cache-Control"), "max-age=60");
  EXPECT_EQ(services.header("Age"), "") << "never an Age field";

  const std::string big(1024 * 1024, 'b');
  ASSERT_EQ(service_->command(R"({"cmd":"web.set","path":"/big","body":")" + big + R"("})"), R"({"ok":true})");
  EXPECT_EQ(get("/big").body.size(), big.size());
  const std::string tooBig(16 * 1024 * 1024 + 1, 'b');
  EXPECT_NE(service_->command(R"({"cmd":"web.set","path":"/big","body":")" + tooBig + R"("})").find(R"("ok":false)"),
            std::string::npos);

  EXPECT_EQ(service_->command(R"({"cmd":"web.clear"})"), R"({"ok":true})");
  EXPECT_EQ(get("/alive/check.json").body, R"(["ok",[]])");
}

TEST_F(WebDocumentsTest, RedirectsDelaysAndClosesAsScripted)
{
  script(R"("path":"/a","status":301,"headers":[["Location","/b"]])");
  script(R"("path":"/b","status":307,"headers":[["Location","http://127.0.0.1:8080/c"]])");
  script(R"("path":"/loop","status":302,"headers":[["Location","/loop"]])");
  const ClientResponse first = get("/a");
  EXPECT_EQ(first.status, 301u);
  EXPECT_EQ(first.header("Location"), "/b");
  EXPECT_EQ(get("/b").header("Location"), "http://127.0.0.1:8080/c");
  EXPECT_EQ(get("/loop").header("Location"), "/loop");

  script(R"("path":"/slow","delayMs":200,"body":"late")");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/slow").body, "late");
  EXPECT_GE(std::chrono::steady_clock::now() - began, 200ms);

  script(R"("path":"/gone","close":true)");
  EXPECT_EQ(get("/gone").status, 0u) << "no answer at all";
  EXPECT_EQ(get("/a").status, 301u) << "served on afterwards";
  EXPECT_EQ(fetches("/gone"), R"({"ok":true,"fetches":1})");

  for (const char* bad : {R"({"cmd":"web.set","path":"nopath"})", R"({"cmd":"web.set","path":"/x","status":99})",
                          R"({"cmd":"web.set","path":"/x","headers":[["X","a\r\nInjected: 1"]]})"})
    EXPECT_NE(service_->command(bad).find(R"("ok":false)"), std::string::npos) << bad;
}

}  // namespace
