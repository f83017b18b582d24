// Presigned URLs and their check, against the example that AWS publishes
// for query-string signatures, and the addressing of bucket and key.
#include "s3/S3Address.h"
#include "s3/SigV4.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using nsvc::s3::Verdict;

const nsvc::s3::Credentials kExample{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1"};
const auto kIssued = std::chrono::system_clock::from_time_t(1369353600);  // 2013-05-24T00:00:00Z
const std::string kExampleUrl =
  "https://examplebucket.s3.amazonaws.com/test.txt?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential="
  "AKIAIOSFODNN7EXAMPLE%2F20130524%2Fus-east-1%2Fs3%2Faws4_request&X-Amz-Date=20130524T000000Z&X-Amz-Expires=86400&"
  "X-Amz-SignedHeaders=host&X-Amz-Signature=aeeed9bbccd4d02ee5c0109b86d86835f995330da4c265957d157751f604d404";

nsvc::s3::Check check(const std::string& query, std::chrono::system_clock::time_point now = kIssued,
                      const std::string& method = "GET")
{
  return nsvc::s3::checkPresigned(kExample, {method, "/test.txt", query, [](std::string_view name) {
                                               return name == "host"
                                                        ? std::optional<std::string>("examplebucket.s3.amazonaws.com")
                                                        : std::nullopt;
                                             }},
                                  now);
}

std::string queryOf(const std::string& url)
{
  return url.substr(url.find('?') + 1);
}

TEST(SigV4, PresignsThePublishedExample)
{
  nsvc::s3::PresignRequest request;
  request.scheme = "https";
  request.host = "examplebucket.s3.amazonaws.com";
  request.method = "GET";
  request.path = "/test.txt";
  request.time = kIssued;
  request.expires = std::chrono::seconds(86400);
  EXPECT_EQ(nsvc::s3::presign(kExample, request), kExampleUrl);
}

TEST(SigV4, ChecksThePublishedExampleOnTheClock)
{
  const std::string query = queryOf(kExampleUrl);
  EXPECT_EQ(check(query).verdict, Verdict::Valid);
  EXPECT_EQ(check(query, kIssued + std::chrono::seconds(86400)).verdict, Verdict::Valid);
  EXPECT_EQ(check(query, kIssued + std::chrono::seconds(86401)).verdict, Verdict::Expired);
  EXPECT_EQ(check(query, kIssued - std::chrono::minutes(16)).verdict, Verdict::NotYetValid);
  EXPECT_EQ(check(query, kIssued, "PUT").verdict, Verdict::SignatureMismatch);
  EXPECT_EQ(check("", kIssued).verdict, Verdict::Anonymous);
}

TEST(SigV4, RefusesMalformedSignatureParameters)
{
  const std::string query = queryOf(kExampleUrl);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string changed = query;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  const std::pair<std::string, Verdict> cases[] = {
    {replaced("X-Amz-Date=20130524T000000Z&", ""), Verdict::Malformed},
    {replaced("20130524T000000Z", "2013-05-24T00:00"), Verdict::Malformed},
    {replaced("20130524T000000Z", "20130231T000000Z"), Verdict::Malformed},
    {replaced("20130524T000000Z", "40540430T080000Z"), Verdict::Malformed},
    {replaced("20130524T000000Z", "99991231T235959Z"), Verdict::Malformed},
    {replaced("X-Amz-Expires=86400", "X-Amz-Expires=0"), Verdict::Malformed},
    {replaced("X-Amz-Expires=86400", "X-Amz-Expires=604801"), Verdict::Malformed},
    {replaced("X-Amz-Expires=86400", "X-Amz-Expires=-5"), Verdict::Malformed},
    {replaced("us-east-1", "eu-west-1"), Verdict::Malformed},
    {replaced("%2Fs3%2F", "%2Fec2%2F"), Verdict::Malformed},
    {replaced("20130524%2F", "20130525%2F"), Verdict::Malformed},
    {replaced("AWS4-HMAC-SHA256", "AWS4-HMAC-SHA1"), Verdict::Malformed},
    {replaced("X-Amz-SignedHeaders=host", "X-Amz-SignedHeaders=x-amz-acl"), Verdict::Malformed},
    {replaced("X-Amz-SignedHeaders=host", "X-Amz-SignedHeaders=Host"), Verdict::Malformed},
    {query + "&X-Amz-Date=20130524T000000Z", Verdict::Malformed},
    {replaced("%2F", "%G"), Verdict::Malformed},
    {replaced("AKIAIOSFODNN7EXAMPLE", "AKIAOTHER"), Verdict::UnknownAccessKey},
    {replaced("aeeed9bb", "aeeed9bc"), Verdict::SignatureMismatch},
    {replaced("f604d404", "f604d40"), Verdict::SignatureMismatch},
    {query + "&acl", Verdict::SignatureMismatch},
  };
  for (const auto& [changed, verdict] : cases)
    EXPECT_EQ(check(changed).verdict, verdict) << changed;
}

TEST(SigV4, DatesAreReadFrom1970To2199)
{
  EXPECT_EQ(nsvc::s3::readAmzDate("19700101T000000Z"), std::chrono::system_clock::from_time_t(0));
  EXPECT_EQ(nsvc::s3::readAmzDate("21991231T235959Z"), std::chrono::system_clock::from_time_t(7258118399));
  for (const char* outside : {"19691231T235959Z", "22000101T000000Z", "40540430T080000Z", "99991231T235959Z"})
    EXPECT_FALSE(nsvc::s3::readAmzDate(outside)) << outside;
}

TEST(SigV4, TheCanonicalQueryIsSortedAndEncodedAgain)
{
  const auto params = nsvc::s3::parseQuery("b=2&acl&a=%7e%2F+x&X-Amz-Signature=1&a=1");
  ASSERT_TRUE(params);
  EXPECT_EQ(nsvc::s3::canonicalQuery(*params), "a=1&a=~%2F%2Bx&acl=&b=2") << "the signature goes";
}

TEST(S3Address, ReadsBothAddressings)
{
  struct Case {
    std::string host, target;
    std::optional<std::pair<std::string, std::string>> bucketAndKey;
  };
  const Case cases[] = {
    {"s3.nsvc.test", "/b/k/x%20y.png?acl", std::pair{"b", "k/x y.png"}},
    {"norvale-local.s3.nsvc.test:80", "/a%2Fb", std::pair{"norvale-local", "a/b"}},
    {"Norvale-Local.S3.NSVC.test", "/k", std::pair{"norvale-local", "k"}},
    {"127.0.0.1:9000", "/b", std::pair{"b", ""}},
    {"s3.nsvc.test.example", "/b/k", std::pair{"b", "k"}},
    {"s3.nsvc.test", "/b/%zz", std::nullopt},
    {"s3.nsvc.test", "b/k", std::nullopt},
    {"s3.nsvc.test", "", std::nullopt},
  };
  for (const auto& test : cases) {
    const auto address = nsvc::s3::readAddress(test.host, test.target, "s3.nsvc.test");
    ASSERT_EQ(address.has_value(), test.bucketAndKey.has_value()) << test.host << " " << test.target;
    if (address) {
      EXPECT_EQ(address->bucket, test.bucketAndKey->first) << test.target;
      EXPECT_EQ(address->key, test.bucketAndKey->second) << test.target;
    }
  }
}

}  // namespace
