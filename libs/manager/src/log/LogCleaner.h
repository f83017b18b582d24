#pragma once
// Log scrubbers: text that goes into the log can hold passwords (remote calls
// serialised as XML or JSON, configuration dumps, command lines). Each
// scrubber looks for a marker that identifies one kind of text and replaces
// the secret after it by cReplacement. They work on plain strings, never
// fail and never report; a text without a marker comes back unchanged.
//
// Values are recognised by their form, not by one spelling: a value element
// "<Val .../>" matches with its attributes in any order and quoted with
// double or single quotes, in plain and in escaped ("&lt;Val ...") XML, with
// a value as attribute or as content; an array is removed with every element
// it holds; an unquoted value runs to the next blank or quote, however long.
// Stateless functions, safe from any thread.
#include <cstddef>
#include <string>

namespace hx {

inline constexpr char cReplacement[] = "<!--      removed - security reasons      -->";

inline constexpr char cStringValueStartMarker[] = "<Val type=\"xs:string\" val=";
inline constexpr char cStringValueEndMarker[] = "/>";
inline constexpr char cArrayValueStartMarker[] = "<Val type=\"sl:array[xs:string]\">";
inline constexpr char cArrayValueEndMarker[] = "</Val>";
inline constexpr char cArrayValueStartMarkerQuoted[] = "&lt;Val type=&quot;sl:array[xs:string]&quot;";
inline constexpr char cArrayValueEndMarkerQuoted[] = "&lt;/Val&gt;";
inline constexpr char cSerializableProxyLoginMarker[] = "type=\"SerializeAbleProxyLogin\"";
inline constexpr char cProxyPasswordInXmlConfigMarker[] = "val=\"net.ProxyPassword\"";
inline constexpr char cProxyPasswordCommandLineMarker[] = "--net.ProxyPassword";
inline constexpr char cProxyPasswordInListMarker[] = "net.ProxyPassword : ";
inline constexpr char cObtainRootRightsInParseLogMarker[] = "command=obtainRootRights , args : ";
inline constexpr char cObtainRootRightsInXmlMarkerQuoted[] = "val=&quot;obtainRootRights&quot;";
inline constexpr char cObtainRootRightsMarker[] = "foo=\"obtainRootRightsRequest\"";
inline constexpr char cInstallRemoteHostInParseLogMarker[] = "command=installRemoteHost , args : ";
inline constexpr char cInstallRemoteHostInXmlMarkerQuoted[] = "val=&quot;installRemoteHost&quot;";
inline constexpr char cGetCredentialPropertiesRequestMarker[] = "foo=\"getCredentialPropertiesRequest\"";
inline constexpr char cOrderToJoinSessionRequestMarker[] = "foo=\"orderToJoinSessionRequest\"";
inline constexpr char cChangeProxyLoginRequestMarker[] = "foo=\"changeProxyLoginRequest\"";
inline constexpr char cRefreshPortalLoginRequestMarker[] = "foo=\"refreshPortalLoginRequest\"";
inline constexpr char cPortalLoginAuthMarker[] = "/auth/login <request>";
inline constexpr char cPortalLoginAuthStartPWMarker[] = "<password>";
inline constexpr char cPortalLoginAuthEndPWMarker[] = "</password>";
inline constexpr char cPortalLoginAuthJSONMarker[] = "server/auth::loginViaUserCredentials\",\"params\":[\"";
inline constexpr char cPortalLoginAuthJSONStartMarker[] = "\",\"";
inline constexpr char cPortalLoginAuthJSONEndMarker[] = "\"],\"id\"";

// Further secrets of command lines: the passwords the remote-host
// configurator takes as options.
inline constexpr char cAccessPasswordCommandLineMarker[] = "--setAccessPassword";
inline constexpr char cSettingsDialogPasswordCommandLineMarker[] = "--setSettingsDialogPassword";
// The JSON login call, found by its method wherever the method stands among
// the keys of the call.
inline constexpr char cPortalLoginAuthJSONMethod[] = "auth::loginViaUserCredentials";
// The key/value store key under which an inquiry keeps its session
// password as plain text (other programs read it so).
inline constexpr char cKeyValuePasswordKey[] = "cPswd";

class LogCleaner {
public:
  // The text after all scrubbers below, in their order.
  static std::string cleanLogLine(const std::string& text);
};

// Value removal: after every occurrence of the marker, the n-th (from 1)
// entry that begins with `start` is replaced, through `end`, by
// cReplacement; without `end` up to the end of the text. A `start` that is
// one of the value markers above stands for every value element of that type
// (any attribute order or quotes; an array with all its elements).
std::string removePasswordsFromRpcXml(std::string text, std::string marker, std::string start, std::string end, int n);
// The position of the n-th entry beginning with `start` at or after `from`,
// or std::string::npos.
std::size_t findNthValueEntry(std::string text, std::size_t from, std::string start, int n);
// Replaces that entry as removePasswordsFromRpcXml does.
std::string removeNthValueEntry(std::string text, std::size_t from, std::string start, std::string end, int n);
// After every occurrence of the marker, a value enclosed in `quote` that
// opens at most three characters after the marker is replaced, quotes
// included.
std::string removeProxyPasswordInQuotes(std::string text, std::string marker, std::string quote);
// After every occurrence of the marker and the separators after it (blanks,
// "=", ":" and the option-file separators), the value is replaced: a quoted
// one through its closing quote, any other up to the next blank or quote or
// the end of the text. A value already replaced stays; a marker at the end
// of the text changes nothing.
std::string fuzzyRemoveProxyPasswordWithoutQuotes(std::string text, std::string marker);
// At the first occurrence of the marker: keeps the text through the marker
// (and a blank right after it) and appends `replacement` instead of the rest.
std::string cleanWholeCommand(std::string text, std::string marker, std::string replacement);

// The scrubbers, in the order cleanLogLine applies them.
std::string cleanSerializableProxyLogin(std::string text);          // third string of a proxy login
std::string cleanCommandLine(std::string text);                     // password options of a command line
std::string cleanCapabilitiesServerXmlConfig(std::string text);     // listed proxy password
std::string cleanProxyXmlConfig(std::string text);                  // proxy password of an XML configuration
std::string cleanWebApiXmlObtainRootRights(std::string text);       // escaped request for root rights
std::string cleanWebApiParsingObtainRootRights(std::string text);   // parsed request for root rights
std::string cleanObtainRootRightsRequest(std::string text);         // third argument
std::string cleanGetCredentialPropertiesRequest(std::string text);  // second argument
std::string cleanOrderToJoinSessionRequest(std::string text);       // second argument
std::string cleanChangeProxyLoginRequest(std::string text);         // third argument
std::string cleanWebApiXmlInstallRemoteHost(std::string text);      // escaped remote-host installation
std::string cleanWebApiParsingInstallRemoteHost(std::string text);  // parsed remote-host installation
std::string cleanRefreshPortalLoginRequest(std::string text);       // second argument
std::string cleanLoginPasswordFromAuthXML(std::string text);        // password element of a login
std::string cleanJSONLogin(std::string text);                       // password parameters of a JSON login
std::string cleanKeyValuePassword(std::string text);                // value of the store key "cPswd"

}  // namespace hx
