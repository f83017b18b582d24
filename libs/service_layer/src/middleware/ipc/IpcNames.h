#pragma once
// The names of the IPC between the program's own processes: the per-user
// settings key under which the process of a privilege publishes its
// listening URL, the key beside it that holds the session token a client
// must offer, the home names of the IPC endpoints, and the test of the one
// kind of host an IPC client connects to.
//
// Free functions without state; callable from any thread that may ask Qt
// for the application name.
#include "ProductEnums.h"

#include <string>

namespace sl {
class Url;
}

namespace service {

// The longest key endpointNameFrom gives; a longer one is cut there.
inline constexpr std::size_t cMaxEndpointNameLength = 510;

// "priv_<privilege name>_session_<start session>_app_<application name>",
// cut at cMaxEndpointNameLength characters. STARTED_AS_SERVICE always has
// session 0 (the start session is not asked); a value without a name gives
// "unknown PrivilegeOfProcess id (<number>)" as its privilege text. Reads no
// settings.
std::string endpointNameFrom(norvale::PrivilegeOfProcess privilege);
// The key of the session token published beside the URL key `key`.
std::string tokenKeyOf(const std::string& key);
// "local_server_" and "local_client_" with this process's id in decimal.
std::string serverHomeName();
std::string clientHomeName();
// True when the URL's server is a dotted IPv4 address of 127.0.0.0/8 and
// its port lies in 1..65535; names (even "localhost") are not resolved and
// give false.
bool isLoopbackUrl(const sl::Url& url);

}  // namespace service
