#include "domainmodel/values/LocalAndServerUrl.h"
#include "domainmodel/values/SplashScreenUrlValue.h"
#include "domainmodel/values/Url.h"
#include "domainmodel/values/Url_w_SSH_Auth.h"
#include "presentation/JsonMessage.h"
#include "presentation/MessageScopes.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"
#include "support/LogCapture.h"
#include "support/RecordingMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using application::dm::LocalAndServerUrl;
using application::dm::SplashScreenUrlValue;
using application::dm::Url;
using application::dm::Url_w_SSH_Auth;
using Operations = std::vector<std::string>;
using sl::testing::RecordingMessage;

// Seven distinct texts and a scheme number, so that the order shows.
Url sampleUrl()
{
  Url url;
  url.setServer("srv");
  url.setPath("p");
  url.setPort(8443);
  url.setScheme(sl::URL_SCHEME_HTTPS);
  url.setDomain("dom");
  url.setLogin("usr");
  url.setPassphrase("pw");
  return url;
}

const Operations kUrlOperations = {"StartWriteComplexType(Url)", "WriteString(srv)", "WriteString(p)",
                                   "WriteString(8443)", "WriteString(https)", "WriteString(dom)",
                                   "WriteString(usr)", "WriteString(pw)", "WriteSignedInt(12)",
                                   "StopWriteComplexType"};

Operations concat(std::vector<Operations> parts)
{
  Operations all;
  for (const Operations& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

template <class T>
Operations written(const T& value)
{
  RecordingMessage m;
  value.serialize(m);
  return m.operations();
}

template <class T>
T throughJson(const T& value, T back = T())
{
  sl::JsonMessage writer;
  value.serialize(writer);
  sl::JsonMessage reader;
  reader.reset(writer.asCompactString());
  back.deserialize(reader);
  return back;
}

template <class T>
T throughXml(const T& value, T back = T())
{
  sl::XmlMessage writer;
  value.serialize(writer);
  sl::XmlMessage reader;
  reader.Initialize(*writer.GetBinaryPackage(), SmartPtr<sl::TypeRepository>());
  back.deserialize(reader);
  return back;
}

TEST(UrlValues, WriteOrderOfEachValue)
{
  EXPECT_EQ(written(sampleUrl()), kUrlOperations);

  Url_w_SSH_Auth withAuth;
  static_cast<Url&>(withAuth) = sampleUrl();
  withAuth.setFirstSSHText("first");
  withAuth.setServerPublicKey("hostkey");
  withAuth.setClientPrivateKey("private");
  EXPECT_EQ(written(withAuth),
            concat({kUrlOperations, {"WriteString(first)", "WriteString(hostkey)", "WriteString(private)"}}));

  EXPECT_EQ(written(LocalAndServerUrl(sampleUrl(), Url())),
            concat({{"StartWriteComplexType(LocalAndServerUrl)", "WriteString(1.0)"},
                    kUrlOperations,
                    {"StartWriteComplexType(Url)", "WriteString()", "WriteString()", "WriteString()",
                     "WriteString()", "WriteString()", "WriteString()", "WriteString()", "WriteSignedInt(0)",
                     "StopWriteComplexType"},
                    {"StopWriteComplexType"}}));

  EXPECT_EQ(written(SplashScreenUrlValue(sampleUrl(), hx::Point(800, 600), 12)),
            concat({{"StartWriteComplexType(SplashScreenUrlValue)"},
                    kUrlOperations,
                    {"WritePoint()", "WriteUnsignedShort(12)", "StopWriteComplexType"}}));
}

TEST(UrlValues, RoundTripsThroughJsonAndXml)
{
  const Url url = sampleUrl();
  EXPECT_TRUE(throughJson(url).equals(url));
  EXPECT_TRUE(throughXml(url).equals(url));

  Url_w_SSH_Auth withAuth("gate.example", 22, "first");
  withAuth.setServerPublicKey("ssh-rsa AAAAhost");
  withAuth.setClientPrivateKey("-----BEGIN RSA PRIVATE KEY-----\nabc\n-----END RSA PRIVATE KEY-----\n");
  for (const Url_w_SSH_Auth& back : {throughJson(withAuth), throughXml(withAuth)}) {
    EXPECT_TRUE(back.get().equals(withAuth.get()));
    EXPECT_EQ(back.getPort(), "22");
  }

  const LocalAndServerUrl pair(sampleUrl(), Url("urp://relay.example:9000", "", "", ""));
  EXPECT_TRUE(throughJson(pair).equals(pair));
  EXPECT_TRUE(throughXml(pair).equals(pair));

  const SplashScreenUrlValue page(sampleUrl(), hx::Point(800, 600), 12);
  EXPECT_TRUE(throughJson(page).equals(page));
  EXPECT_TRUE(throughXml(page).equals(page));
}

TEST(UrlValues, ReadingAppliesTheSchemeNumber)
{
  // No scheme text of its own: the text read stays.
  Url custom = sampleUrl();
  custom.setScheme(sl::URL_SCHEME_NNTP);
  custom.setSchemeText("custom");
  EXPECT_EQ(throughJson(custom).getSchemeText(), "custom");
  // Far outside the named schemes, as a peer may send it.
  Url odd = sampleUrl();
  odd.setScheme(static_cast<sl::URL_SCHEME>(100000));
  EXPECT_EQ(throughXml(odd).getScheme(), 100000);
  EXPECT_EQ(throughXml(odd).getSchemeText(), "https");
  // A known number brings its own text.
  Url known = sampleUrl();
  known.setScheme(sl::URL_SCHEME_HTTP);
  known.setSchemeText("weird");
  EXPECT_EQ(throughJson(known).getSchemeText(), "http");
  // A port text that is no number is kept as text.
  Url port = sampleUrl();
  port.setPortText("http-alt");
  EXPECT_EQ(throughJson(port).getPort(), "http-alt");
}

TEST(UrlValues, LocalAndServerUrlIgnoresTheVersionItReads)
{
  const LocalAndServerUrl pair(sampleUrl(), sampleUrl());
  RecordingMessage m;
  {
    sl::WriteComplexTypeScope scope(m, "LocalAndServerUrl");
    m.WriteString("7.3 from a later client");
    Url::write(m, sampleUrl());
    Url::write(m, sampleUrl());
  }
  m.rewind();
  LocalAndServerUrl back;
  back.deserialize(m);
  EXPECT_EQ(m.mismatches(), 0);
  EXPECT_TRUE(back.equals(pair));
  EXPECT_EQ(back.getType(), "LocalAndServerUrl");
  EXPECT_EQ(back.getVersion(), "1.0");
}

TEST(UrlValues, IsValidAddressNeedsServerAndPortOnBothSides)
{
  struct Case {
    std::string local, remote;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:5900", "relay.example:9000", true},
      {"127.0.0.1:0", "relay.example:9000", false},
      {"127.0.0.1", "relay.example:9000", false},
      {"127.0.0.1:5900", "relay.example", false},
      {"127.0.0.1:5900", "relay.example:0", false},
      {"", "relay.example:9000", false},
      {"127.0.0.1:5900", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LocalAndServerUrl(sl::Url(c.local), sl::Url(c.remote)).isValidAddress(), c.valid)
        << c.local << " | " << c.remote;
  sl::Url noServer;
  noServer.setPort(5900);
  EXPECT_FALSE(LocalAndServerUrl(noServer, sl::Url("relay.example:9000")).isValidAddress());
}

TEST(UrlValues, SshValueMadeFromTextAndFromServerAndPort)
{
  const Url_w_SSH_Auth fromText(std::string("https://gate.example:443/"));
  EXPECT_EQ(fromText.getServer(), "gate.example");
  const sl::Url_w_SSH_Auth plain = fromText.get();
  EXPECT_TRUE(plain.getUrl().equals(fromText));
  EXPECT_EQ(plain.getFingerprint(), "");
  EXPECT_EQ(plain.getServerPublicKey(), "");
  EXPECT_EQ(plain.getClientPrivateKey(), "");

  const Url_w_SSH_Auth fromServer("gate.example", 22, "first");
  EXPECT_EQ(fromServer.get().getFingerprint(), "first");
  EXPECT_EQ(fromServer.getPort(), "22");
  EXPECT_EQ(fromServer.serverPublicKey(), "");
}

TEST(UrlValues, SplashScreenDefaultsAndEquality)
{
  const SplashScreenUrlValue none;
  EXPECT_EQ(none.size(), hx::Point(0, 0));
  EXPECT_EQ(none.number(), 0);
  EXPECT_TRUE(none.url().equals(sl::Url()));
  const SplashScreenUrlValue page(sampleUrl(), hx::Point(800, 600), 12);
  EXPECT_FALSE(page.equals(SplashScreenUrlValue(sampleUrl(), hx::Point(800, 600), 13)));
  EXPECT_FALSE(page.equals(SplashScreenUrlValue(sampleUrl(), hx::Point(800, 601), 12)));
  EXPECT_TRUE(page.equals(SplashScreenUrlValue(sampleUrl(), hx::Point(800, 600), 12)));
}

TEST(UrlValues, NoLogLineShowsTheSshTexts)
{
  const std::string privateKey =
      "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAsecretbody\n-----END RSA PRIVATE KEY-----\n";
  Url_w_SSH_Auth value("gate.example", 22, "fingerprint-of-sftp");
  value.setServerPublicKey("ssh-rsa AAAAB3NzaHostKey");
  value.setClientPrivateKey(privateKey);
  norvale::testing::LogCapture log;
  const Url_w_SSH_Auth json = throughJson(value);
  const Url_w_SSH_Auth xml = throughXml(value);
  EXPECT_EQ(json.clientPrivateKey(), privateKey);
  EXPECT_EQ(xml.clientPrivateKey(), privateKey);
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find("secretbody"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("HostKey"), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find("fingerprint-of-sftp"), std::string::npos) << line.text;
  }
}

}  // namespace
