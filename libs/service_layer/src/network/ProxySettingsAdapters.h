#pragma once
// The translations between service::ProxySettings and the connection
// strategy's descriptions (sl::ProxyProperty, sl::ProxyAddress,
// sl::ProxyLogin, sl::Route and the connection modes), in both directions.
// The server connection uses them when it hands configured settings to its
// connection settings manager and when it reports the proxy a found route
// uses.
//
// Round trips: autodetect goes out as UNKNOWN_PROPERTIES and comes back from
// a route of all five modes that still carries that bit; a host or a port
// goes out as HAS_PROXY, neither as NO_PROXY; the port goes out as decimal
// text and comes back through its value; the rugwise flag goes out as the
// mode MODI_FOR_HTTP (else ALL_CONNECTION_MODI) and comes back true exactly
// for that mode.
//
// None of them fails: a port text that is no number gives 0 (or the value
// of its leading digits), a value above 65535 keeps its low 16 bits. Pure
// functions, safe from any thread.
#include "network/ProxySettings.h"
#include "transport/ConnectionModi.h"

namespace sl {
class ProxyProperty;
class Route;
struct ProxyAddress;
struct ProxyLogin;
}  // namespace sl

namespace service {

// Host and port when the property's address has both texts; else "" and 0.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyProperty& property);
// Host and the port's value, without the emptiness test.
ProxySettings::Addr ProxyProperty2ProxyAddrAdapter(const sl::ProxyAddress& address);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyLogin& login);
ProxySettings::Login ProxyProperty2ProxyLoginAdapter(const sl::ProxyProperty& property);
// Agent of the route's proxy; rugwise when the mode is MODI_FOR_HTTP exactly;
// the proxy's needs-domain flag.
ProxySettings::Behaviour Route2ProxyBehaviourAdapter(const sl::Route& route);
// True when the route has all five mode bits and its proxy UNKNOWN_PROPERTIES.
bool Route2AutodetectAdapter(const sl::Route& route);
bool Autodetect2RouteAdapter(const sl::Route& route);
// The settings a route stands for: address (first form above), login,
// behaviour and autodetect.
ProxySettings Route2ProxyAdapter(const sl::Route& route);
// A property of the address (port 0 as "0") and the login, with the agent
// and the needs-domain flag; behaviour exactly UNKNOWN_PROPERTIES with
// autodetect, else HAS_PROXY with a host or a port, else NO_PROXY.
sl::ProxyProperty Proxy2ProxyPropertyAdapter(const ProxySettings& settings);
bool ConnectionMode2RugwiseFlag(sl::CONNECTION_MODI mode);
sl::CONNECTION_MODI RugwiseFlag2ConnectionMode(bool rugwise);

}  // namespace service
