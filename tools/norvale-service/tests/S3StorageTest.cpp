// The S3 storage stand-in as curl reaches it with URLs that the service's
// own sign requests and botocore (a signer written apart) presign: what is
// accepted, what a changed URL gets, the ACL step, expiry on the service's
// clock, ordered faults and the request record.
#include "support/AssetServiceTest.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using nsvc::test::ToolResult;

namespace {

class S3StorageTest : public nsvc::test::AssetServiceTest {
protected:
  void SetUp() override { start(); }

  // curl -X method URL (with a body file for PUT): "<status>\n<body>".
  std::string send(const std::string& method, const std::string& url, const std::string& body = {},
                   const std::vector<std::string>& more = {})
  {
    std::vector<std::string> arguments{"-X", method, "-o", folder_ + "/answer", "-w", "%{http_code}", "-H",
                                       "User-Agent: norvale tirem application"};
    if (method == "PUT") {
      writeFixture("upload.bin", body);
      arguments.insert(arguments.end(), {"--data-binary", "@" + fixturePath("upload.bin")});
    }
    if (method == "HEAD")
      arguments = {"-I", "-o", folder_ + "/answer", "-w", "%{http_code}"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(url);
    const ToolResult result = curl(service_->s3Port(), arguments);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::ifstream in(folder_ + "/answer", std::ios::binary);
    std::ostringstream answer;
    answer << in.rdbuf();
    std::filesystem::remove(folder_ + "/answer");
    return result.output + "\n" + answer.str();
  }

  std::string presignStage(const std::string& method, const std::string& key)
  {
    const std::string answer =
      command(R"({"cmd":"s3.presign","method":")" + method + R"(","key":")" + key + R"("})");
    const std::smatch found = match(answer, R"re("url":"([^"]+)")re");
    return found.size() > 1 ? std::regex_replace(found[1].str(), std::regex(R"(\\/)"), "/") : std::string();
  }

  // botocore's URLs for "operation=key[=acl]" specs, in order.
  std::vector<std::string> presignBotocore(const std::string& style, const std::vector<std::string>& specs,
                                           const std::string& secret = {})
  {
    std::vector<std::string> words{"python3", PRESIGN_SCRIPT, "http://" + config_.s3.host, config_.s3.region,
                                   config_.s3.accessKey, secret.empty() ? config_.s3.secret : secret, style,
                                   config_.s3.bucket};
    words.insert(words.end(), specs.begin(), specs.end());
    const ToolResult result = nsvc::test::runTool(words);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    std::vector<std::string> urls;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
      urls.push_back(line);
    EXPECT_EQ(urls.size(), specs.size()) << result.output;
    urls.resize(specs.size());
    return urls;
  }

  static std::smatch match(const std::string& text, const std::string& pattern)
  {
    static thread_local std::string kept;
    kept = text;
    std::smatch found;
    std::regex_search(kept, found, std::regex(pattern));
    return found;
  }

  std::string publicUrl(const std::string& key) { return "http://" + config_.s3.bucketHost() + "/" + key; }
  std::string objects() { return command(R"({"cmd":"s3.objects"})"); }
};

TEST_F(S3StorageTest, SignedRequestsStoreMakePublicAndDelete)
{
  const std::string put = signedUrl("putObject", "avatar 1.png");
  ASSERT_FALSE(put.empty());
  EXPECT_EQ(send("PUT", put, "picture bytes"), "200\n");
  EXPECT_EQ(send("GET", publicUrl("avatar%201.png")).substr(0, 4), "403\n") << "private until the ACL step";
  EXPECT_EQ(send("GET", presignStage("GET", "avatar 1.png")), "200\npicture bytes") << "a signed read";

  EXPECT_EQ(send("PUT", signedUrl("putObjectAcl", "avatar 1.png", "public-read")), "200\n");
  EXPECT_EQ(send("GET", publicUrl("avatar%201.png")), "200\npicture bytes");
  EXPECT_EQ(send("HEAD", publicUrl("avatar%201.png")).substr(0, 4), "200\n");

  EXPECT_EQ(send("DELETE", signedUrl("deleteObject", "avatar 1.png")), "204\n");
  const std::string gone = send("GET", publicUrl("avatar%201.png"));
  EXPECT_EQ(gone.substr(0, 4), "404\n");
  EXPECT_NE(gone.find("<Code>NoSuchKey</Code>"), std::string::npos) << gone;
  EXPECT_EQ(objects(), R"({"ok":true,"objects":[]})");
}

TEST_F(S3StorageTest, BotocoreUrlsAreAcceptedInBothAddressings)
{
  for (const std::string style : {"path", "virtual"}) {
    SCOPED_TRACE(style);
    const std::string key = "files/report " + style + ".txt";
    const std::string encoded = "files/report%20" + style + ".txt";
    const auto urls = presignBotocore(style, {"put_object=" + key, "get_object=" + key,
                                              "put_object_acl=" + key + "=public-read", "delete_object=" + key});
    EXPECT_EQ(send("PUT", urls[0], "report"), "200\n");
    EXPECT_EQ(send("GET", urls[1]), "200\nreport");
    EXPECT_EQ(send("PUT", urls[2]).substr(0, 4), "403\n") << "the signed x-amz-acl header is missing";
    EXPECT_EQ(send("PUT", urls[2], "", {"-H", "x-amz-acl: public-read"}), "200\n");
    EXPECT_EQ(send("GET", publicUrl(encoded)), "200\nreport");
    EXPECT_EQ(send("DELETE", urls[3]), "204\n");
    EXPECT_EQ(send("GET", urls[1]).substr(0, 4), "404\n");
  }
}

TEST_F(S3StorageTest, ChangedUrlsAreRefusedAndStoreNothing)
{
  const std::string url = signedUrl("putObject", "a.png");
  ASSERT_NE(url.find("/norvale-local/a.png?"), std::string::npos) << url;
  const auto signatureAt = url.find("X-Amz-Signature=") + 16;
  std::string flipped = url;
  flipped[signatureAt + 5] = flipped[signatureAt + 5] == '0' ? '1' : '0';
  const std::string expires = std::regex_replace(url, std::regex("X-Amz-Expires=900"), "X-Amz-Expires=901");
  ASSERT_NE(expires, url);

  struct Case {
    const char* what;
    std::string method;
    std::string url;
    std::vector<std::string> more;
    const char* code;
  };
  const Case cases[] = {
    {"method", "POST", url, {}, "SignatureDoesNotMatch"},
    {"bucket", "PUT", std::regex_replace(url, std::regex("/norvale-local/"), "/other-bucket/"), {}, "SignatureDoesNotMatch"},
    {"key", "PUT", std::regex_replace(url, std::regex("/a\\.png\\?"), "/b.png?"), {}, "SignatureDoesNotMatch"},
    {"query", "PUT", url + "&x-amz-acl=public-read", {}, "SignatureDoesNotMatch"},
    {"host", "PUT", std::regex_replace(url, std::regex("://s3\\.nsvc\\.test/"), "://127.0.0.1:" + std::to_string(service_->s3Port()) + "/"), {}, "SignatureDoesNotMatch"},
    {"expiry", "PUT", expires, {}, "SignatureDoesNotMatch"},
    {"secret", "PUT", presignBotocore("path", {"put_object=a.png"}, "another-secret")[0], {}, "SignatureDoesNotMatch"},
    {"signature", "PUT", flipped, {}, "SignatureDoesNotMatch"},
    {"access key", "PUT", std::regex_replace(url, std::regex(config_.s3.accessKey), "AKIAOTHER"), {}, "InvalidAccessKeyId"},
    {"anonymous", "PUT", url.substr(0, url.find('?')), {}, "AccessDenied"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const std::string answer = send(test.method, test.url, "bytes", test.more);
    EXPECT_EQ(answer.substr(0, 4), "403\n") << answer;
    EXPECT_NE(answer.find(std::string("<Code>") + test.code + "</Code>"), std::string::npos) << answer;
  }
  EXPECT_EQ(objects(), R"({"ok":true,"objects":[]})");
  EXPECT_EQ(send("PUT", url, "bytes"), "200\n") << "the URL itself was good";
}

TEST_F(S3StorageTest, ExpiryFollowsTheServiceClock)
{
  const std::string url = signedUrl("putObject", "late.png");
  ASSERT_EQ(command(R"({"cmd":"clock","stepMs":901000})").substr(0, 10), R"({"ok":true)");
  const std::string late = send("PUT", url, "x");
  EXPECT_EQ(late.substr(0, 4), "403\n");
  EXPECT_NE(late.find("<Code>AccessDenied</Code><Message>Request has expired"), std::string::npos) << late;

  ASSERT_EQ(command(R"({"cmd":"clock","stepMs":-2000000})").substr(0, 10), R"({"ok":true)");
  EXPECT_NE(send("PUT", url, "x").find("Request is not valid yet"), std::string::npos);
  ASSERT_EQ(command(R"({"cmd":"clock","offsetMs":0})").substr(0, 10), R"({"ok":true)");

  ASSERT_EQ(command(R"({"cmd":"s3.signExpired","count":1})"), R"({"ok":true})");
  EXPECT_NE(send("PUT", signedUrl("putObject", "late.png"), "x").find("Request has expired"), std::string::npos);
  EXPECT_EQ(send("PUT", signedUrl("putObject", "late.png"), "x"), "200\n") << "only the one ordered";
}

TEST_F(S3StorageTest, AnAclStepNeedsACannedAclOnAnObjectThatExists)
{
  EXPECT_NE(send("PUT", signedUrl("putObjectAcl", "none.png", "public-read")).find("<Code>NoSuchKey</Code>"),
            std::string::npos);
  EXPECT_EQ(send("PUT", signedUrl("putObject", "one.png"), "1"), "200\n");
  EXPECT_NE(send("PUT", signedUrl("putObjectAcl", "one.png", "everyone")).find("<Code>InvalidArgument</Code>"),
            std::string::npos);
  const std::string url = command(R"({"cmd":"s3.presign","method":"PUT","key":"one.png","aclStep":true})");
  const std::string bare = std::regex_replace(match(url, R"re("url":"([^"]+)")re")[1].str(), std::regex(R"(\\/)"), "/");
  EXPECT_NE(send("PUT", bare).find("<Code>MalformedACLError</Code>"), std::string::npos);
  EXPECT_EQ(objects(), R"({"ok":true,"objects":[{"key":"one.png","size":1,"acl":"private",)"
                       R"("contentType":"application/x-www-form-urlencoded"}]})");
}

TEST_F(S3StorageTest, OrderedFaultsComeFirstAndEveryRequestIsRecorded)
{
  ASSERT_EQ(command(R"({"cmd":"s3.fault","kind":"denied"})"), R"({"ok":true})");
  ASSERT_EQ(command(R"({"cmd":"s3.fault","kind":"error","count":2})"), R"({"ok":true})");
  ASSERT_EQ(command(R"({"cmd":"s3.fault","kind":"slow","delayMs":200})"), R"({"ok":true})");
  const std::string url = signedUrl("putObject", "f.png");
  EXPECT_NE(send("PUT", url, "1").find("403\n<?xml"), std::string::npos);
  EXPECT_NE(send("PUT", url, "1").find("<Code>InternalError</Code>"), std::string::npos);
  EXPECT_EQ(send("PUT", url, "1").substr(0, 4), "500\n");
  EXPECT_EQ(send("PUT", url, "12345"), "200\n") << "late, but as normal";

  const auto records = boost::json::parse(command(R"({"cmd":"s3.requests"})")).at("requests").as_array();
  ASSERT_EQ(records.size(), 4u);
  const char* statuses[] = {"403", "500", "500", "200"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i].as_object();
    EXPECT_EQ(record.at("method"), "PUT");
    EXPECT_EQ(record.at("path"), "/norvale-local/f.png");
    EXPECT_EQ(record.at("query").as_string().find("X-Amz-Algorithm=AWS4-HMAC-SHA256&"), 0u);
    EXPECT_EQ(std::to_string(record.at("status").to_number<unsigned>()), statuses[i]);
    EXPECT_EQ(record.at("bodySize").to_number<unsigned>(), i == 3 ? 5u : 1u);
    bool agent = false;
    for (const auto& field : record.at("headers").as_array())
      agent = agent || (field.as_array()[0] == "User-Agent" && field.as_array()[1] == "norvale tirem application");
    EXPECT_TRUE(agent) << boost::json::serialize(record);
  }
}

}  // namespace
