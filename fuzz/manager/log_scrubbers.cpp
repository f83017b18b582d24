// Log scrubbers: any text must pass without harm, and a secret placed after
// any of the markers, in any of the forms the program writes (XML values in
// any attribute order and quoting, arrays, escaped XML, command lines, JSON
// calls, parse logs), must never survive in any part.
#include "log/LogCleaner.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

// Every secret begins with "Zq" and ends with "qZ", and no other text of a
// case holds a "Z": any "Z" left after scrubbing is part of a secret.
std::string secretFrom(FuzzedDataProvider& fdp, const std::string& allowedPunctuation)
{
  std::string body = fdp.ConsumeRandomLengthString(300);
  std::string secret = "Zq";
  for (const char c : body) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Y') || (c >= '0' && c <= '9');
    if (letterOrDigit || allowedPunctuation.find(c) != std::string::npos) secret.push_back(c);
  }
  return secret + "qZ";
}

// Text around a case that cannot take part in any marker or value.
std::string inert(FuzzedDataProvider& fdp)
{
  std::string text;
  for (const char c : fdp.ConsumeRandomLengthString(100))
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Y') || (c >= '0' && c <= '9') || c == ' ' || c == '.') text.push_back(c);
  return text;
}

const std::string kPrintable = " !#$%()*+,-./:;=>?@[]^_`{|}~'\"&<\\";

std::string without(std::string chars, const std::string& removed)
{
  std::string kept;
  for (const char c : chars)
    if (removed.find(c) == std::string::npos) kept.push_back(c);
  return kept;
}

template <typename T>
const T& pick(FuzzedDataProvider& fdp, const std::vector<T>& choices)
{
  return choices[fdp.ConsumeIntegralInRange<std::size_t>(0, choices.size() - 1)];
}

// One value element holding `value`, in the form chosen.
std::string valueElement(FuzzedDataProvider& fdp, const std::string& value, bool escaped)
{
  const std::string lt = escaped ? "&lt;" : "<";
  const std::string gt = escaped ? "&gt;" : ">";
  const std::string q = escaped ? pick(fdp, std::vector<std::string>{"&quot;", "&apos;"})
                                : pick(fdp, std::vector<std::string>{"\"", "'"});
  const std::string type = "type=" + q + "xs:string" + q;
  if (fdp.ConsumeBool()) return lt + "Val " + type + gt + value + lt + "/Val" + gt;
  const std::string val = "val=" + q + value + q;
  return lt + "Val " + (fdp.ConsumeBool() ? type + " " + val : val + "  " + type) + "/" + gt;
}

std::string attributeSecret(FuzzedDataProvider& fdp, bool escaped)
{
  // Safe inside either quote and inside element content.
  return secretFrom(fdp, without(kPrintable, escaped ? "&<\"'" : "&<\"'"));
}

std::string buildCase(FuzzedDataProvider& fdp)
{
  const std::string unquoted = without(kPrintable, " \"'&");
  switch (fdp.ConsumeIntegralInRange(0, 11)) {
  case 0: {
    const std::string marker = pick(fdp, std::vector<std::string>{hx::cProxyPasswordCommandLineMarker,
                                                                  hx::cAccessPasswordCommandLineMarker,
                                                                  hx::cSettingsDialogPasswordCommandLineMarker});
    return marker + pick(fdp, std::vector<std::string>{" ", "=", "  ", ",", " ( "}) + secretFrom(fdp, unquoted);
  }
  case 1:
    return std::string(hx::cProxyPasswordCommandLineMarker) + pick(fdp, std::vector<std::string>{" ", "     "}) +
           "\"" + secretFrom(fdp, without(kPrintable, "\"&")) + "\" --next";
  case 2:
    return std::string(hx::cSettingsDialogPasswordCommandLineMarker) + " &quot;" +
           secretFrom(fdp, without(kPrintable, "&\"")) + "&quot; --next";
  case 3:
    if (fdp.ConsumeBool())
      return std::string(hx::cProxyPasswordInListMarker) + "'" + secretFrom(fdp, without(kPrintable, "'&\"")) + "'";
    return std::string(hx::cProxyPasswordInListMarker) + secretFrom(fdp, unquoted);
  case 4: {
    const std::vector<std::pair<std::string, int>> calls = {{"getCredentialPropertiesRequest", 2},
                                                            {"orderToJoinSessionRequest", 2},
                                                            {"refreshPortalLoginRequest", 2},
                                                            {"obtainRootRightsRequest", 3},
                                                            {"changeProxyLoginRequest", 3}};
    const auto& [function, place] = pick(fdp, calls);
    const std::string q = fdp.ConsumeBool() ? "\"" : "'";
    std::string text = "<Cmd " + (fdp.ConsumeBool() ? "ref=" + q + "obj" + q + " foo=" + q + function + q
                                                     : "foo=" + q + function + q + " ref=" + q + "obj" + q) +
                       ">";
    for (int k = 1; k < place; ++k) text += valueElement(fdp, "arg" + std::to_string(k), false);
    return text + valueElement(fdp, attributeSecret(fdp, false), false) + "</Cmd>";
  }
  case 5:
    return "<Val type=\"SerializeAbleProxyLogin\">" + valueElement(fdp, "host", false) +
           valueElement(fdp, "user", false) + valueElement(fdp, attributeSecret(fdp, false), false) + "</Val>";
  case 6: {
    std::string text = "<Val type=\"xs:string\" val=\"net.ProxyPassword\"/>";
    if (fdp.ConsumeBool()) return text + valueElement(fdp, attributeSecret(fdp, false), false);
    text += "<Val type=\"sl:array[xs:string]\">";
    for (int k = fdp.ConsumeIntegralInRange(1, 4); k > 0; --k) text += valueElement(fdp, attributeSecret(fdp, false), false);
    return text + "</Val>";
  }
  case 7: {
    const std::string marker =
        fdp.ConsumeBool() ? hx::cObtainRootRightsInXmlMarkerQuoted : hx::cInstallRemoteHostInXmlMarkerQuoted;
    std::string text = "&lt;Cmd foo=&quot;invoke&quot;&gt;&lt;Val type=&quot;xs:string&quot; " + marker +
                       "/&gt;&lt;Val type=&quot;sl:array[xs:string]&quot;&gt;";
    for (int k = fdp.ConsumeIntegralInRange(1, 4); k > 0; --k) text += valueElement(fdp, attributeSecret(fdp, true), true);
    return text + "&lt;/Val&gt;&lt;/Cmd&gt;";
  }
  case 8:
    return std::string(hx::cObtainRootRightsInParseLogMarker) + secretFrom(fdp, without(kPrintable, "")) + ", " +
           secretFrom(fdp, " ,");
  case 9:
    return std::string(hx::cInstallRemoteHostInParseLogMarker) + secretFrom(fdp, without(kPrintable, "")) + "\nmore";
  case 10:
    return std::string("POST ") + hx::cPortalLoginAuthMarker + "<user>name</user><password>" +
           secretFrom(fdp, without(kPrintable, "<&")) + (fdp.ConsumeBool() ? "</password></request>" : "");
  default: {
    const std::string ws = pick(fdp, std::vector<std::string>{"", " ", "\t", "  "});
    std::string params = "\"params\"" + ws + ":" + ws + "[" + ws + "\"user\"";
    for (int k = fdp.ConsumeIntegralInRange(1, 3); k > 0; --k)
      params += ws + "," + ws + "\"" + secretFrom(fdp, without(kPrintable, "\"\\")) + "\"";
    params += ws + "]";
    const std::string method = "\"method\"" + ws + ":" + ws + "\"server/auth::loginViaUserCredentials\"";
    const std::string id = "\"id\":\"client 7\"";
    const std::vector<std::string> orders = {"{" + method + "," + params + "," + id + "}",
                                             "{" + id + "," + params + "," + method + "}",
                                             "{" + params + "," + method + "," + id + "}"};
    return pick(fdp, orders);
  }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  FuzzedDataProvider fdp(data, size);
  // Any text, markers and broken forms included.
  const std::string any = fdp.ConsumeRandomLengthString(2048);
  (void)hx::LogCleaner::cleanLogLine(any);
  (void)hx::removePasswordsFromRpcXml(any, "M", hx::cArrayValueStartMarkerQuoted, "", 2);
  (void)hx::fuzzyRemoveProxyPasswordWithoutQuotes(any, "M");

  const std::string prefix = inert(fdp);
  const std::string text = prefix + (prefix.empty() ? "" : " ") + buildCase(fdp) + " " + inert(fdp);
  const std::string clean = hx::LogCleaner::cleanLogLine(text);
  check(clean.find('Z') == std::string::npos);
  return 0;
}
