#include "log/LogCleaner.h"

#include "log/FullLogSecure.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The text with every "{R}" replaced by the replacement text.
std::string withR(std::string text)
{
  for (std::size_t at = text.find("{R}"); at != std::string::npos; at = text.find("{R}", at))
    text.replace(at, 3, hx::cReplacement);
  return text;
}

TEST(LogCleaner, ReplacementText)
{
  EXPECT_EQ(std::string(hx::cReplacement).size(), 45u);
}

TEST(LogCleaner, CommandLines)
{
  const std::string longSecret(120, 'x');
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"app --net.ProxyPassword \"se cret\" --other 1", "app --net.ProxyPassword {R} --other 1"},
      // A quote four or more characters after the marker: only the unquoted pass.
      {"app --net.ProxyPassword    \"se cret\" --other 1", "app --net.ProxyPassword    {R} --other 1"},
      {"--net.ProxyPassword " + longSecret + " --o", "--net.ProxyPassword {R} --o"},
      {"--net.ProxyPassword x", "--net.ProxyPassword {R}"},
      {"--net.ProxyPassword=abc --setAccessPassword p1 --setSettingsDialogPassword 'p 2' x",
       "--net.ProxyPassword={R} --setAccessPassword {R} --setSettingsDialogPassword {R} x"},
      {"--net.ProxyPassword &quot;p w&quot; rest", "--net.ProxyPassword {R} rest"},
      {"--net.ProxyPassword \"open to the end", "--net.ProxyPassword {R}"},
      {"a --net.ProxyPassword one b --net.ProxyPassword two c", "a --net.ProxyPassword {R} b --net.ProxyPassword {R} c"},
      {"--net.ProxyPassword,(secret) x", "--net.ProxyPassword,({R} x"},
      // A marker at the end of the text, with or without separators.
      {"run --net.ProxyPassword", "run --net.ProxyPassword"},
      {"run --net.ProxyPassword  ", "run --net.ProxyPassword  "},
      {"nothing to hide --net.Proxy x", "nothing to hide --net.Proxy x"},
      // A password option without a value: the next option is not its value
      // and stays; a later value of the option is still removed.
      {"--setAccessPassword --gateway relay.example --setAccessPassword secret",
       "--setAccessPassword --gateway relay.example --setAccessPassword {R}"},
      {"--net.ProxyPassword --setAccessPassword secret x", "--net.ProxyPassword --setAccessPassword {R} x"},
      {"--setSettingsDialogPassword  -v --registerAtCompanyAccount 42", "--setSettingsDialogPassword  -v --registerAtCompanyAccount 42"},
      {"--setAccessPassword --", "--setAccessPassword --"},
      // Words the parser takes as values even though they hold a dash.
      {"--setAccessPassword - x", "--setAccessPassword {R} x"},
      {"--setAccessPassword \"--quoted\" x", "--setAccessPassword {R} x"},
      {"--net.ProxyPassword=-abc x", "--net.ProxyPassword={R} x"},
      {"net.ProxyPassword : -abc more", "net.ProxyPassword : {R} more"},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
}

TEST(LogCleaner, RemoteCallsInXml)
{
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      // Attributes in any order and quoting; a value holding "/>".
      {"<Cmd ref=\"r\" foo=\"getCredentialPropertiesRequest\"><Val type=\"xs:string\" val=\"user\"/>"
       "<Val val='pa/>ss' type=\"xs:string\"/></Cmd>",
       "<Cmd ref=\"r\" foo=\"getCredentialPropertiesRequest\"><Val type=\"xs:string\" val=\"user\"/>{R}</Cmd>"},
      {"<Cmd foo='getCredentialPropertiesRequest'><Val type='xs:string' val='u'/><Val type='xs:string' val='p'/>",
       "<Cmd foo='getCredentialPropertiesRequest'><Val type='xs:string' val='u'/>{R}"},
      // Values as element content.
      {"<Cmd foo=\"orderToJoinSessionRequest\"><Val type=\"xs:string\">id</Val>"
       "<Val type=\"xs:string\">secret</Val></Cmd>",
       "<Cmd foo=\"orderToJoinSessionRequest\"><Val type=\"xs:string\">id</Val>{R}</Cmd>"},
      // Two calls in one line; values of other types do not count.
      {"<Cmd foo=\"obtainRootRightsRequest\"><Val type=\"xs:string\" val=\"a\"/><Val type=\"xs:int\" val=\"1\"/>"
       "<Val type=\"xs:string\" val=\"b\"/><Val type=\"xs:string\" val=\"s1\"/></Cmd>"
       "<Cmd foo=\"obtainRootRightsRequest\"><Val type=\"xs:string\" val=\"a\"/><Val type=\"xs:string\" val=\"b\"/>"
       "<Val type=\"xs:string\" val=\"s2\"/></Cmd>",
       "<Cmd foo=\"obtainRootRightsRequest\"><Val type=\"xs:string\" val=\"a\"/><Val type=\"xs:int\" val=\"1\"/>"
       "<Val type=\"xs:string\" val=\"b\"/>{R}</Cmd>"
       "<Cmd foo=\"obtainRootRightsRequest\"><Val type=\"xs:string\" val=\"a\"/><Val type=\"xs:string\" val=\"b\"/>"
       "{R}</Cmd>"},
      {"<Cmd foo=\"changeProxyLoginRequest\"><Val type=\"xs:string\" val=\"h\"/><Val type=\"xs:string\" val=\"u\"/>"
       "<Val type=\"xs:string\" val=\"p\"/>",
       "<Cmd foo=\"changeProxyLoginRequest\"><Val type=\"xs:string\" val=\"h\"/><Val type=\"xs:string\" val=\"u\"/>{R}"},
      {"<Cmd foo=\"refreshPortalLoginRequest\"><Val type=\"xs:string\" val=\"u\"/><Val type=\"xs:string\" val=\"t\"/>",
       "<Cmd foo=\"refreshPortalLoginRequest\"><Val type=\"xs:string\" val=\"u\"/>{R}"},
      {"<Val type=\"SerializeAbleProxyLogin\"><Val type=\"xs:string\" val=\"host\"/><Val type=\"xs:string\" "
       "val=\"user\"/><Val type=\"xs:string\" val=\"pw\"/></Val>",
       "<Val type=\"SerializeAbleProxyLogin\"><Val type=\"xs:string\" val=\"host\"/><Val type=\"xs:string\" "
       "val=\"user\"/>{R}</Val>"},
      // Cut off inside the secret's element.
      {"<Cmd foo=\"refreshPortalLoginRequest\"><Val type=\"xs:string\" val=\"u\"/><Val val=\"tok",
       "<Cmd foo=\"refreshPortalLoginRequest\"><Val type=\"xs:string\" val=\"u\"/>{R}"},
      // Fewer values than the secret's place, or a marker at the end: unchanged.
      {"<Cmd foo=\"getCredentialPropertiesRequest\"><Val type=\"xs:string\" val=\"u\"/></Cmd>",
       "<Cmd foo=\"getCredentialPropertiesRequest\"><Val type=\"xs:string\" val=\"u\"/></Cmd>"},
      {"x foo=\"obtainRootRightsRequest\"", "x foo=\"obtainRootRightsRequest\""},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
}

TEST(LogCleaner, ArraysLoseEveryElement)
{
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"<Val type=\"xs:string\" val=\"net.ProxyPassword\"/><Val type=\"sl:array[xs:string]\">"
       "<Val type=\"xs:string\">a</Val><Val type=\"xs:string\" val=\"b\"/><Val type=\"xs:string\">c</Val></Val>"
       "<Val type=\"xs:string\" val=\"keep\"/>",
       "<Val type=\"xs:string\" val=\"net.ProxyPassword\"/>{R}<Val type=\"xs:string\" val=\"keep\"/>"},
      // The password as the next element of the same array.
      {"<Val type=\"sl:array[xs:string]\"><Val type=\"xs:string\" val=\"net.ProxyPassword\"/>"
       "<Val type=\"xs:string\" val=\"pw\"/></Val>",
       "<Val type=\"sl:array[xs:string]\"><Val type=\"xs:string\" val=\"net.ProxyPassword\"/>{R}</Val>"},
      {"&lt;Val type=&quot;xs:string&quot; val=&quot;obtainRootRights&quot;/&gt;&lt;Val "
       "type=&quot;sl:array[xs:string]&quot;&gt;&lt;Val type=&quot;xs:string&quot; val=&quot;u&quot;/&gt;"
       "&lt;Val type=&quot;xs:string&quot;&gt;p1&lt;/Val&gt;&lt;Val val=&apos;p2&apos; "
       "type=&quot;xs:string&quot;/&gt;&lt;/Val&gt;&lt;/Cmd&gt;",
       "&lt;Val type=&quot;xs:string&quot; val=&quot;obtainRootRights&quot;/&gt;{R}&lt;/Cmd&gt;"},
      {"val=&quot;installRemoteHost&quot;/&gt;&lt;Val type=&quot;sl:array[xs:string]&quot;&gt;&lt;Val "
       "type=&quot;xs:string&quot; val=&quot;secret&quot;/&gt;",
       "val=&quot;installRemoteHost&quot;/&gt;{R}"},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
}

TEST(LogCleaner, ListingsAndParseLogs)
{
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"net.ProxyPassword : 'secret' and net.ProxyPassword : bare more",
       "net.ProxyPassword : {R} and net.ProxyPassword : {R} more"},
      {"x command=obtainRootRights , args : user, pass word\nnext line",
       "x command=obtainRootRights , args : {R}\nnext line"},
      {"x command=obtainRootRights , args : ", "x command=obtainRootRights , args : "},
      {"a command=installRemoteHost , args : u p\nmore", "a command=installRemoteHost , args : {R}"},
      {"a command=installRemoteHost , args :", "a command=installRemoteHost , args :"},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
}

TEST(LogCleaner, Logins)
{
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"POST /auth/login <request><user>u</user><password>pw</password></request>",
       "POST /auth/login <request><user>u</user>{R}</request>"},
      {"/auth/login <request><password>pw and all that follows", "/auth/login <request>{R}"},
      {"send {\"method\":\"server/auth::loginViaUserCredentials\",\"params\":[\"user\",\"pw\"],\"id\":\"a 1\"}",
       "send {\"method\":\"server/auth::loginViaUserCredentials\",\"params\":[\"user\",\"{R}\"],\"id\":\"a 1\"}"},
      {"{\"id\": 3, \"params\": [ \"user\" , \"p\\\"w]\", 7 ], \"method\": \"server/auth::loginViaUserCredentials\"}",
       "{\"id\": 3, \"params\": [ \"user\",\"{R}\"], \"method\": \"server/auth::loginViaUserCredentials\"}"},
      {"{\"method\":\"server/auth::loginViaUserCredentials\",\"params\":[\"user\",\"pw",
       "{\"method\":\"server/auth::loginViaUserCredentials\",\"params\":[\"user\",\"{R}\""},
      {"{\"method\":\"auth::loginViaUserCredentials\",\"params\":{\"user\":\"u\",\"password\":\"p\"}}",
       "{\"method\":\"auth::loginViaUserCredentials\",\"params\":\"{R}\"}"},
      {"{\"method\":\"kvs::get\",\"params\":[\"a\",\"b\"]}", "{\"method\":\"kvs::get\",\"params\":[\"a\",\"b\"]}"},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
}

TEST(LogCleaner, TheKeyValuePasswordOfAnInquiry)
{
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      // A member of the values object of a store call, and of a push.
      {"{\"method\":\"kvs::combine\",\"params\":[\"Inquiry~1\",{\"cPswd\":\"ge\\\"heim\",\"x\":\"y\"}],\"id\":1}",
       "{\"method\":\"kvs::combine\",\"params\":[\"Inquiry~1\",{\"cPswd\":\"{R}\",\"x\":\"y\"}],\"id\":1}"},
      {"{ \"cPswd\" :  \"a b\" }", "{ \"cPswd\" :  \"{R}\" }"},
      // A pair in an array.
      {"[[\"cPswd\", \"geheim\"],[\"k\",\"v\"]]", "[[\"cPswd\", \"{R}\"],[\"k\",\"v\"]]"},
      // Inside a JSON text that is itself a string value.
      {"\"{\\\"cPswd\\\":\\\"ge\\\\\\\"h\\\",\\\"x\\\":1}\"", "\"{\\\"cPswd\\\":\\\"{R}\\\",\\\"x\\\":1}\""},
      // An open value runs to the end of the text.
      {"{\"cPswd\":\"geheim", "{\"cPswd\":\"{R}\""},
      // The key alone, as the name of a field to remove, keeps the next name.
      {"[\"cPswd\"]", "[\"cPswd\"]"},
      {"cPswd is a key", "cPswd is a key"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
    EXPECT_EQ(hx::cleanKeyValuePassword(c.in), withR(c.out)) << c.in;
  }
}

TEST(LogCleaner, ASecretHoldingAnotherMarkerStillGoes)
{
  // Each scrubber reads the text as given, so one cannot spoil another's
  // value by what it removes.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"<Cmd foo=\"changeProxyLoginRequest\"><Val type='xs:string' val='a'/><Val type='xs:string' val='b'/>"
       "<Val val=\"x--setAccessPasswordM\"  type=\"xs:string\"/></Cmd>",
       "<Cmd foo=\"changeProxyLoginRequest\"><Val type='xs:string' val='a'/><Val type='xs:string' val='b'/>"
       "{R}</Cmd>"},
      {"{\"params\":[\"user\",\"p1\",\"command=obtainRootRights , args : x\"],\"method\":\"auth::loginViaUserCredentials\"}",
       "{\"params\":[\"user\"{R}"},
  };
  for (const auto& c : cases) EXPECT_EQ(hx::LogCleaner::cleanLogLine(c.in), withR(c.out)) << c.in;
}

TEST(LogCleaner, BuildingBlocks)
{
  // Literal start and end texts: every marker, the n-th start after it.
  EXPECT_EQ(hx::removePasswordsFromRpcXml("M [a] [b] M [c] [d]", "M", "[", "]", 2), withR("M [a] {R} M [c] {R}"));
  EXPECT_EQ(hx::removePasswordsFromRpcXml("M [a] [b", "M", "[", "]", 2), withR("M [a] {R}"));
  EXPECT_EQ(hx::removePasswordsFromRpcXml("M [a]", "M", "[", "]", 2), "M [a]");
  EXPECT_EQ(hx::findNthValueEntry("x M [a] [b]", 2, "[", 2), 8u);
  EXPECT_EQ(hx::findNthValueEntry("<Val val=\"1\" type=\"xs:string\"/>", 0, hx::cStringValueStartMarker, 1), 0u);
  EXPECT_EQ(hx::findNthValueEntry("none", 0, "[", 1), std::string::npos);
  EXPECT_EQ(hx::removeNthValueEntry("[a] [b]", 0, "[", "]", 1), withR("{R} [b]"));

  EXPECT_EQ(hx::removeProxyPasswordInQuotes("K \"a\" K    'b'", "K", "'"), "K \"a\" K    'b'");
  EXPECT_EQ(hx::removeProxyPasswordInQuotes("K 'b' x", "K", "'"), withR("K {R} x"));
  EXPECT_EQ(hx::fuzzyRemoveProxyPasswordWithoutQuotes("K", "K"), "K");
  EXPECT_EQ(hx::fuzzyRemoveProxyPasswordWithoutQuotes("K: v'w", "K"), withR("K: {R}'w"));
  EXPECT_EQ(hx::cleanWholeCommand("keep M rest", "M", "!"), "keep M !");
  EXPECT_EQ(hx::cleanWholeCommand("keep Mrest", "M", "!"), "keep M!");
  EXPECT_EQ(hx::cleanWholeCommand("no marker", "M", "!"), "no marker");
}

TEST(LogCleaner, TextWithoutMarkersIsUnchanged)
{
  const std::string plain =
      "LogError:0: file.cpp(12): P-T: $1-$0x2 : <Val type=\"xs:string\" val=\"x\"/> {\"params\":[\"a\",\"b\"]}";
  EXPECT_EQ(hx::LogCleaner::cleanLogLine(plain), plain);
  EXPECT_EQ(hx::LogCleaner::cleanLogLine(""), "");
}

TEST(LogCleaner, SecureLinesAreScrubbedBeforeTheyAreHandedOver)
{
  norvale::testing::LogCapture log;
  HX_LOG_SECURE(hx::LogError) << "starting with --net.ProxyPassword topsecret --verbose";
  std::vector<std::string> lines;
  for (const auto& line : log.lines()) lines.push_back(line.text);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("topsecret"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(std::string("--net.ProxyPassword ") + hx::cReplacement + " --verbose\n"),
            std::string::npos)
      << lines[0];
  EXPECT_EQ(hx::FullLogSecure::postProcessLog("--setAccessPassword p"), withR("--setAccessPassword {R}"));
}

}  // namespace
