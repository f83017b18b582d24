// "s3::sign_request" over the rpc listener: the URL it answers for each
// operation, the params it refuses, the scripted faults and the call log.
#include "support/AssetServiceTest.h"
#include "support/TestLineClient.h"

#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include <chrono>
#include <regex>

using namespace std::chrono_literals;

namespace {

const std::string kBadParamsAnswer = R"({"error":[100002,"sl_DataContentError"],"id":["t",1]})";

class SignRequestTest : public nsvc::test::AssetServiceTest {};

TEST_F(SignRequestTest, AnswersOnePresignedUrlPerOperation)
{
  config_.s3.urlScheme = "https";
  start();
  const std::string date = R"(20[0-9]{6})";
  const std::string common = "X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=" + config_.s3.accessKey + "%2F" +
                             date + "%2Feu-central-1%2Fs3%2Faws4_request&X-Amz-Date=" + date +
                             "T[0-9]{6}Z&X-Amz-Expires=900&X-Amz-SignedHeaders=host";
  struct Case {
    std::string operation, acl, pattern;
  };
  const Case cases[] = {
    {"putObject", "", "^https://s3\\.nsvc\\.test/norvale-local/dir/a%20b\\.png\\?" + common + "&X-Amz-Signature=[0-9a-f]{64}$"},
    {"putObjectAcl", "public-read",
     "^https://s3\\.nsvc\\.test/norvale-local/dir/a%20b\\.png\\?" + common + "&acl=&x-amz-acl=public-read&X-Amz-Signature=[0-9a-f]{64}$"},
    {"deleteObject", "", "^https://s3\\.nsvc\\.test/norvale-local/dir/a%20b\\.png\\?" + common + "&X-Amz-Signature=[0-9a-f]{64}$"},
  };
  for (const auto& test : cases) {
    const std::string url = signedUrl(test.operation, "dir/a b.png", test.acl);
    EXPECT_TRUE(std::regex_search(url, std::regex(test.pattern))) << test.operation << ": " << url;
  }
}

TEST_F(SignRequestTest, AnHttpsUrlIsTakenByTheTlsListener)
{
  config_.s3.urlScheme = "https";
  config_.s3HttpsPort = 0;
  start();
  writeFixture("upload.bin", "over tls");
  const std::string url = signedUrl("putObject", "t.bin");
  ASSERT_EQ(url.rfind("https://s3.nsvc.test/", 0), 0u) << url;
  // Our authority names 127.0.0.1 only, not the endpoint's name.
  const auto result = curl(service_->s3HttpsPort(), {"-k", "-X", "PUT", "--data-binary", "@" + fixturePath("upload.bin"),
                                                      "-o", "/dev/null", "-w", "%{http_code}", url});
  EXPECT_EQ(result.output, "200") << result.errors;
  EXPECT_EQ(command(R"({"cmd":"s3.objects"})"),
            R"({"ok":true,"objects":[{"key":"t.bin","size":8,"acl":"private","contentType":"application/x-www-form-urlencoded"}]})");
}

TEST_F(SignRequestTest, RefusesParamsOfAnotherShape)
{
  start();
  for (const std::string params : {
         R"(["putObject",[["Key","k"],["Bucket","b"]]])",              // pairs out of order
         R"(["putObjectAcl",[["Bucket","b"],["Key","k"]]])",           // no ACL
         R"(["putObject",[["ACL","public-read"],["Bucket","b"],["Key","k"]]])",  // an ACL where none goes
         R"(["getObject",[["Bucket","b"],["Key","k"]]])",
         R"(["putObject",{"Bucket":"b","Key":"k"}])",
         R"(["putObject",[["Bucket","b"],["Key",""]]])",
         R"(["putObject",[["Bucket","b"],["Key",1]]])",
         R"(["putObject"])",
         R"([])",
       })
    EXPECT_EQ(signRequest(params), kBadParamsAnswer) << params;
}

TEST_F(SignRequestTest, WithoutASecretNothingIsSigned)
{
  config_.s3.secret.clear();
  start();
  EXPECT_EQ(signRequest(R"(["putObject",[["Bucket","b"],["Key","k"]]])"),
            R"({"error":[100518,"hx_WrongParameter"],"id":["t",1]})");
}

TEST_F(SignRequestTest, ScriptedFaultsAnswerInItsPlace)
{
  start();
  const std::string params = R"(["deleteObject",[["Bucket","norvale-local"],["Key","k"]]])";
  struct Case {
    std::string fault;
    std::string answer;  // empty: none at all
  };
  const Case cases[] = {
    {R"("kind":"error","code":100001)", R"({"error":[100001,"sl_TimeOut"],"id":["t",1]})"},
    {R"("kind":"result","result":[7])", R"({"result":[7],"id":["t",1]})"},
    {R"("kind":"result","result":["a","b"])", R"({"result":["a","b"],"id":["t",1]})"},
    {R"("kind":"none")", ""},
  };
  for (const auto& test : cases) {
    ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"s3::sign_request","count":1,)" + test.fault + "}"),
              R"({"ok":true})");
    nsvc::test::TestLineClient client(service_->rpcPort());
    ASSERT_TRUE(client.send(R"({"method":"server/s3::sign_request","params":)" + params + R"(,"id":["t",1]})" + "\n"));
    if (test.answer.empty())
      EXPECT_TRUE(client.silentFor(300ms)) << test.fault;
    else
      EXPECT_EQ(client.line().value_or(""), test.answer) << test.fault;
  }
  ASSERT_EQ(command(R"({"cmd":"rpc.fault","member":"s3::sign_request","count":1,"delayMs":300})"), R"({"ok":true})");
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(signedUrl("deleteObject", "k").rfind("http://s3.nsvc.test/norvale-local/k?", 0), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
}

TEST_F(SignRequestTest, TheCallLogKeepsTheValuesAsReceived)
{
  start();
  const std::string spaced = R"([ "putObject" , [ ["Bucket", "norvale-local"] , ["Key","a\u0020b"] ] ])";
  EXPECT_EQ(signRequest(spaced).rfind(R"({"result":["http://s3.nsvc.test/norvale-local/a%20b?)", 0), 0u);
  EXPECT_EQ(signRequest(R"(["nothing"])"), kBadParamsAnswer);
  // White space between the values goes; the values stay as they were
  // written, escapes and all.
  const std::string calls = command(R"({"cmd":"s3.calls"})");
  const std::string compact = R"(["putObject",[["Bucket","norvale-local"],["Key","a\u0020b"]]])";
  EXPECT_NE(calls.find(boost::json::serialize(boost::json::string(compact))), std::string::npos) << calls;
  EXPECT_NE(calls.find(R"("params":"[\"nothing\"]")"), std::string::npos) << calls;
}

}  // namespace
