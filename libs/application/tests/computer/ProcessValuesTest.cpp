// The process start options and process addresses: their JSON forms (as
// the peers read them), the round trips, and the address rules.
#include "domainmodel/computer/AttachOptions.h"
#include "domainmodel/computer/ExecutableOptions.h"
#include "domainmodel/computer/ExecutableOptionsEx.h"
#include "domainmodel/computer/PsUrl.h"
#include "domainmodel/computer/PsUrls.h"
#include "presentation/JsonMessage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace application::dm;

template <class T>
std::string jsonOf(const T& value)
{
  sl::JsonMessage message;
  value.serialize(message);
  return message.asCompactString();
}

template <class T>
T read(const std::string& json)
{
  sl::JsonMessage message;
  message.reset(json);
  T value;
  value.deserialize(message);
  return value;
}

ExecutableOptions sampleOptions()
{
  ExecutableOptions options;
  options.executable = "/bin/ls";
  options.arguments = "-l /tmp";
  options.workingDirectory = "/home";
  options.elevationType = static_cast<hx::threading::VISTA_ELEVATION_TYPE>(3);
  options.account = service::SystemAccount("anna", "geheim", "LAN");
  options.logonSessionId = static_cast<hx::threading::LOGON_SESSION_ID>(7);
  options.creationFlags = static_cast<hx::threading::APPLICATION_CREATION_FLAGS>(16);
  return options;
}

TEST(ExecutableOptionsForm, TheDefaultsTravelAsNineValuesAndReadBack)
{
  const ExecutableOptions defaults;
  EXPECT_EQ(jsonOf(defaults), R"(["","","",1,"","","",-2,1])");
  const auto back = read<ExecutableOptions>(jsonOf(defaults));
  EXPECT_EQ(back.executable, "");
  EXPECT_EQ(back.elevationType, 1);
  EXPECT_EQ(back.logonSessionId, hx::threading::CurrentSessionId);
  EXPECT_EQ(back.creationFlags, 1u);
}

TEST(ExecutableOptionsForm, TheAccountIsWrittenUserDomainPassword)
{
  EXPECT_EQ(jsonOf(sampleOptions()), R"(["/bin/ls","-l /tmp","/home",3,"anna","LAN","geheim",7,16])");
  const auto back = read<ExecutableOptions>(R"(["x","a","w",2,"u","d","p",-1,4])");
  EXPECT_EQ(back.executable, "x");
  EXPECT_EQ(back.arguments, "a");
  EXPECT_EQ(back.workingDirectory, "w");
  EXPECT_EQ(back.elevationType, 2);
  EXPECT_EQ(back.account.userName, "u");
  EXPECT_EQ(back.account.domain, "d");
  EXPECT_EQ(back.account.password, "p");
  EXPECT_EQ(back.logonSessionId, -1);
  EXPECT_EQ(back.creationFlags, 4u);
}

TEST(ExecutableOptionsForm, TheExtendedFormOnlyAddsTheFrameAndItsVersion)
{
  const ExecutableOptionsEx extended(sampleOptions());
  EXPECT_EQ(jsonOf(extended), "[[\"1.0\"," + jsonOf(sampleOptions()).substr(1) + "]");
  // Another version reads alike.
  const auto back = read<ExecutableOptionsEx>(R"([["7.3","x","a","w",2,"u","d","p",-1,4]])");
  EXPECT_EQ(back.executable, "x");
  EXPECT_EQ(back.account.password, "p");
  EXPECT_EQ(back.creationFlags, 4u);
}

TEST(ExecutableOptionsForm, ATruncatedFormThrows)
{
  EXPECT_ANY_THROW(read<ExecutableOptions>(R"(["x","a","w",2,"u"])"));
  EXPECT_ANY_THROW(read<ExecutableOptionsEx>(R"([["1.0","x"]])"));
}

TEST(AttachOptionsForm, NoPairsWriteAnEmptyArrayAndTheModeTravelsByName)
{
  const AttachOptions none(service::IfParentAndCmdFinishes, CompanyAccountIdentity("ACME"), {});
  const std::string json = jsonOf(none);
  EXPECT_EQ(json, R"([["1.0",["CompanyAccount~ACME"],[],"IfParentAndCmdFinishes"]])");
  const auto back = read<AttachOptions>(json);
  EXPECT_EQ(static_cast<int>(back.finishMode), 3);
  EXPECT_EQ(std::string(back.company), "CompanyAccount~ACME");
  EXPECT_TRUE(back.custom.empty());

  const AttachOptions pairs(service::IfCmdFinishes, CompanyAccountIdentity("ACME"), {{"k", "v"}, {"a", ""}});
  const auto again = read<AttachOptions>(jsonOf(pairs));
  EXPECT_EQ(again.custom, pairs.custom);
  EXPECT_EQ(again.finishMode, service::IfCmdFinishes);
}

TEST(AttachOptionsForm, AnUnknownModeNameReadsAsByRequestWithOneWarning)
{
  norvale::testing::LogCapture log;
  const auto back = read<AttachOptions>(R"([["1.0",["CompanyAccount~ACME"],[],"WhenTheMoonIsFull"]])");
  EXPECT_EQ(back.finishMode, service::ByRequest);
  EXPECT_EQ(log.linesWith("unknown finish mode").size(), 1u);
}

PsUrl samplePsUrl(const std::string& creator, const TextPairs& pairs)
{
  return PsUrl(sl::Url("http://127.0.0.1:4100"), sl::Url("http://server.example:5100"), "uid-1",
               CompanyAccountIdentity(creator), pairs);
}

TEST(PsUrlForm, ItIsWrittenAsUrlTextsAndReadsBack)
{
  const PsUrl url = samplePsUrl("ACME", {{"k", "v"}});
  const std::string json = jsonOf(url);
  EXPECT_EQ(json.rfind(R"([["1.1",")", 0), 0u) << json;
  EXPECT_NE(json.find(R"("uid-1",["CompanyAccount~ACME"],)"), std::string::npos) << json;
  const auto back = read<PsUrl>(json);
  EXPECT_TRUE(back.equals(url));
  EXPECT_EQ(back.local().getServer(), "127.0.0.1");
  EXPECT_EQ(back.remote().getPortAsInt(), 5100);
  EXPECT_EQ(std::string(back.creator()), "CompanyAccount~ACME");
  EXPECT_EQ(back.userDefined(), (TextPairs{{"k", "v"}}));
}

// The passphrase of a process's address is its access token: a peer that
// reads the published address without it is refused by the process.
TEST(PsUrlForm, TheAccessTokensOfBothAddressesTravelWithThem)
{
  sl::Url local("http://127.0.0.1:4100"), remote("http://server.example:5100");
  local.setPassphrase("token-local");
  remote.setPassphrase("token-remote");
  const PsUrl url(local, remote, "uid-1", CompanyAccountIdentity("ACME"), {});
  const auto back = read<PsUrl>(jsonOf(url));
  EXPECT_EQ(back.local().getPassphrase(), "token-local");
  EXPECT_EQ(back.remote().getPassphrase(), "token-remote");
  EXPECT_TRUE(back.equals(url));

  // A form of the first version ends with the pairs: no passphrase.
  const auto old = read<PsUrl>(R"([["1.0","http://127.0.0.1:4100/","http://s:2/","uid-9",["CompanyAccount~A"],[]]])");
  EXPECT_EQ(old.psUid(), "uid-9");
  EXPECT_EQ(old.remote().getPortAsInt(), 2);
  EXPECT_TRUE(old.local().getPassphrase().empty());
}

TEST(PsUrlRules, EqualityIgnoresCreatorAndPairsAndValidityNeedsBothPorts)
{
  EXPECT_TRUE(samplePsUrl("ACME", {{"k", "v"}}).equals(samplePsUrl("Other", {})));
  EXPECT_FALSE(samplePsUrl("ACME", {})
                   .equals(PsUrl(sl::Url("http://127.0.0.1:4100"), sl::Url("http://server.example:5100"), "uid-2",
                                 CompanyAccountIdentity("ACME"), {})));
  struct Case {
    const char* local;
    const char* remote;
    bool valid;
  };
  for (const Case& c : {Case{"http://127.0.0.1:4100", "http://server.example:5100", true},
                        Case{"http://127.0.0.1:4100", "http://server.example:0", false},
                        Case{"http://127.0.0.1:4100", "", false}, Case{"", "", false}}) {
    EXPECT_EQ(PsUrl(sl::Url(c.local), sl::Url(c.remote), "u", CompanyAccountIdentity(), {}).isValidAddress(), c.valid)
        << c.local << " " << c.remote;
  }
  EXPECT_FALSE(PsUrl().isValidAddress());
}

TEST(PsUrlsForm, AnEmptyListWritesItsFrameVersionAndAnEmptyArray)
{
  EXPECT_EQ(jsonOf(PsUrls()), R"([["1.0",[]]])");
  PsUrls two;
  two.push_back(samplePsUrl("A", {}));
  two.push_back(PsUrl(sl::Url("http://127.0.0.1:1"), sl::Url("http://s:2"), "uid-2", CompanyAccountIdentity("B"), {}));
  const auto back = read<PsUrls>(jsonOf(two));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(back.equals(two));
  EXPECT_EQ(back[1].psUid(), "uid-2");
}

}  // namespace
