#include "presentation/EnumerationNames.h"

#include "EnumNameTable.h"

#include <istream>
#include <ostream>

namespace sl {

const hx::EnumNameTable State2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(CLOSED),
    HX_ENUM_NAME(LISTENING),
    HX_ENUM_NAME(ACCEPTING),
    HX_ENUM_NAME(CONNECTING),
    HX_ENUM_NAME(CONNECTED),
    HX_ENUM_NAME(CLOSING),
    HX_ENUM_NAME(DESTROYED),
});

// IS_DATA has no name of its own in the printed form.
const hx::EnumNameTable BehaviourTraitsConstants2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(IS_UNINITIALIZED),
    HX_ENUM_NAME(IS_UNKNOWN),
    HX_ENUM_NAME(IS_SYSTEM),
    HX_ENUM_NAME(IS_INTERFACE),
    HX_ENUM_NAME(IS_SERVER),
    HX_ENUM_NAME(IS_PROXY),
    HX_ENUM_NAME(IS_CLIENT),
});

const hx::EnumNameTable URL_SCHEME2String HX_NAME_TABLE_INIT = hx::makeEnumNameTable({
    HX_ENUM_NAME(URL_SCHEME_INVALID),
    HX_ENUM_NAME(URL_SCHEME_UNKNOWN),
    HX_ENUM_NAME(URL_SCHEME_FTP),
    HX_ENUM_NAME(URL_SCHEME_HTTP),
    HX_ENUM_NAME(URL_SCHEME_GOPHER),
    HX_ENUM_NAME(URL_SCHEME_MAILTO),
    HX_ENUM_NAME(URL_SCHEME_NEWS),
    HX_ENUM_NAME(URL_SCHEME_NNTP),
    HX_ENUM_NAME(URL_SCHEME_TELNET),
    HX_ENUM_NAME(URL_SCHEME_WAIS),
    HX_ENUM_NAME(URL_SCHEME_FILE),
    HX_ENUM_NAME(URL_SCHEME_MK),
    HX_ENUM_NAME(URL_SCHEME_HTTPS),
    HX_ENUM_NAME(URL_SCHEME_SHELL),
    HX_ENUM_NAME(URL_SCHEME_SNEWS),
    HX_ENUM_NAME(URL_SCHEME_LOCAL),
    HX_ENUM_NAME(URL_SCHEME_JAVASCRIPT),
    HX_ENUM_NAME(URL_SCHEME_VBSCRIPT),
    HX_ENUM_NAME(URL_SCHEME_ABOUT),
    HX_ENUM_NAME(URL_SCHEME_RES),
    HX_ENUM_NAME(URL_SCHEME_MSSHELLROOTED),
    HX_ENUM_NAME(URL_SCHEME_MSSHELLIDLIST),
    HX_ENUM_NAME(URL_SCHEME_MSHELP),
    HX_ENUM_NAME(URL_SCHEME_MSSHELLDEVICE),
    HX_ENUM_NAME(URL_SCHEME_WILDCARD),
    HX_ENUM_NAME(URL_SCHEME_SEARCH_MS),
    HX_ENUM_NAME(URL_SCHEME_SEARCH),
    HX_ENUM_NAME(URL_SCHEME_KNOWNFOLDER),
    HX_ENUM_NAME(URL_SCHEME_URP),
    HX_ENUM_NAME(URL_SCHEME_VNC),
    HX_ENUM_NAME(URL_SCHEME_RDP),
    HX_ENUM_NAME(URL_SCHEME_MAXVALUE),
});

namespace {

constinit hx::EnumReverseTable gStateNames;
constinit hx::EnumReverseTable gBehaviourTraitsNames;
constinit hx::EnumReverseTable gUrlSchemeNames;

}  // namespace

std::ostream& operator<<(std::ostream& os, State value)
{
  return hx::printEnumValue(os, State2String, "State", value);
}

std::istream& operator>>(std::istream& is, State& value)
{
  return hx::parseEnumValueOf(is, State2String, gStateNames, value);
}

std::ostream& operator<<(std::ostream& os, BehaviourTraitsConstants value)
{
  return hx::printEnumValue(os, BehaviourTraitsConstants2String, "BehaviourTraitsConstants", value);
}

std::istream& operator>>(std::istream& is, BehaviourTraitsConstants& value)
{
  return hx::parseEnumValueOf(is, BehaviourTraitsConstants2String, gBehaviourTraitsNames, value);
}

std::ostream& operator<<(std::ostream& os, URL_SCHEME value)
{
  return hx::printEnumValue(os, URL_SCHEME2String, "URL_SCHEME", value);
}

std::istream& operator>>(std::istream& is, URL_SCHEME& value)
{
  return hx::parseEnumValueOf(is, URL_SCHEME2String, gUrlSchemeNames, value);
}

// Constructed in this order, before the other static objects, so that the
// type records built from static initialisers can compare names with them.
const std::string cMessageAppendix HX_NAME_TABLE_INIT = "Data";
const std::string cInterfaceAppendix HX_NAME_TABLE_INIT = "RMI";
const std::string cProxyAppendix HX_NAME_TABLE_INIT = "Proxy";
const std::string cClientAppendix HX_NAME_TABLE_INIT = "Client";
const std::string cServerAppendix HX_NAME_TABLE_INIT = "Server";
const std::string cEventPrefix HX_NAME_TABLE_INIT = "On";
const std::string cAlternativeEventPrefix HX_NAME_TABLE_INIT = "on";
const std::string cEventAppendix HX_NAME_TABLE_INIT = "Event";
const std::string cRequestAppendix HX_NAME_TABLE_INIT = "Request";
const std::string cResponseAppendix HX_NAME_TABLE_INIT = "Response";
const std::string cPrivatePrefix HX_NAME_TABLE_INIT = "";
const std::string cPrivateAppendix HX_NAME_TABLE_INIT = "Private";
const std::string cNullObjectName HX_NAME_TABLE_INIT = "NULL";

}  // namespace sl
