#pragma once
// The enumerations of the serialization library that print by name and read
// back from their names (log lines, URLs, role bits of reflected classes),
// and the process-wide texts of the method- and type-name conventions.
// Printing a value without a name gives "unknown <Enum> id (<value>)";
// reading takes one word and sets failbit, leaving the target unchanged,
// for any word that is not a name. Safe from any thread.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {

// Connection state of a transport layer.
enum State {
  CLOSED = 0,
  LISTENING = 1,
  ACCEPTING = 2,
  CONNECTING = 3,
  CONNECTED = 4,
  CLOSING = 5,
  DESTROYED = 6,
};

// Role bits of a reflected class; combinations have no name of their own.
// Unsigned 32 bits, as the compiler chose before, fixed so that any number a
// peer sends (an object configuration's behaviour) is a value of the type.
enum BehaviourTraitsConstants : std::uint32_t {
  IS_UNINITIALIZED = 0,
  IS_UNKNOWN = 1,
  IS_SYSTEM = 2,
  IS_INTERFACE = 4,
  IS_SERVER = 8,
  IS_PROXY = 16,
  IS_CLIENT = 32,
  IS_DATA = 64,
};

// Scheme of a URL. 2 has no name: "URL_SCHEME_HTTP" is 3. Signed 32 bits,
// so that any number a peer sends is a value of the type.
enum URL_SCHEME : std::int32_t {
  URL_SCHEME_INVALID = -1,
  URL_SCHEME_UNKNOWN = 0,
  URL_SCHEME_FTP = 1,
  URL_SCHEME_HTTP = 3,
  URL_SCHEME_GOPHER = 4,
  URL_SCHEME_MAILTO = 5,
  URL_SCHEME_NEWS = 6,
  URL_SCHEME_NNTP = 7,
  URL_SCHEME_TELNET = 8,
  URL_SCHEME_WAIS = 9,
  URL_SCHEME_FILE = 10,
  URL_SCHEME_MK = 11,
  URL_SCHEME_HTTPS = 12,
  URL_SCHEME_SHELL = 13,
  URL_SCHEME_SNEWS = 14,
  URL_SCHEME_LOCAL = 15,
  URL_SCHEME_JAVASCRIPT = 16,
  URL_SCHEME_VBSCRIPT = 17,
  URL_SCHEME_ABOUT = 18,
  URL_SCHEME_RES = 19,
  URL_SCHEME_MSSHELLROOTED = 20,
  URL_SCHEME_MSSHELLIDLIST = 21,
  URL_SCHEME_MSHELP = 22,
  URL_SCHEME_MSSHELLDEVICE = 23,
  URL_SCHEME_WILDCARD = 24,
  URL_SCHEME_SEARCH_MS = 25,
  URL_SCHEME_SEARCH = 26,
  URL_SCHEME_KNOWNFOLDER = 27,
  URL_SCHEME_URP = 28,
  URL_SCHEME_VNC = 29,
  URL_SCHEME_RDP = 30,
  URL_SCHEME_MAXVALUE = 31,
};

std::ostream& operator<<(std::ostream& os, State value);
std::istream& operator>>(std::istream& is, State& value);
std::ostream& operator<<(std::ostream& os, BehaviourTraitsConstants value);
std::istream& operator>>(std::istream& is, BehaviourTraitsConstants& value);
std::ostream& operator<<(std::ostream& os, URL_SCHEME value);
std::istream& operator>>(std::istream& is, URL_SCHEME& value);

// Name conventions: type names end in a role, requests in "Request",
// answers and notifications begin with "On"/"on".
extern const std::string cMessageAppendix;         // "Data"
extern const std::string cInterfaceAppendix;       // "RMI"
extern const std::string cProxyAppendix;           // "Proxy"
extern const std::string cClientAppendix;          // "Client"
extern const std::string cServerAppendix;          // "Server"
extern const std::string cEventPrefix;             // "On"
extern const std::string cAlternativeEventPrefix;  // "on"
extern const std::string cEventAppendix;           // "Event"
extern const std::string cRequestAppendix;         // "Request"
extern const std::string cResponseAppendix;        // "Response"
extern const std::string cPrivatePrefix;           // ""
extern const std::string cPrivateAppendix;         // "Private"
extern const std::string cNullObjectName;          // "NULL"

}  // namespace sl
