#pragma once
// service::ProxySettings: how the program reaches the server through a
// proxy: the proxy's address, the login for it, how to behave towards it,
// and whether the proxy is to be detected instead. The configuration keeps
// such values in its stores, the dialogs change them, the server connection
// receives them with each connect; the adapters (ProxySettingsAdapters.h)
// translate them to and from the connection strategy's types.
//
// Stored and sent as the complex value "ProxySettings" of nine unnamed
// items: host, port, login, domain, password, agent, rugwise flag,
// needs-domain flag, autodetect flag. The three login texts are written in
// the foundation's scrambled form (each with a seed of its own) and read
// through hx::decrypt, so texts written without scrambling (by hand, or
// empty) read back as they are. The scrambled form hides the texts from a
// glance only; whoever has the program can undo it.
//
// Bad input: read() refuses a value that is not a complete "ProxySettings"
// (wrong type, an item missing, a JSON item of another kind) with
// sl_DataContentError and leaves the target as it was. deserialize() does
// the same through read(); on an XML message it logs the refusal, on a JSON
// message it lets the encoding's exception pass, as every JSON read does.
//
// No password ever reaches a log line: operator<< prints everything but
// the password, which is shown as set or not set only.
//
// A plain copyable value without a lock; one thread at a time.
#include "ErrorID.h"
#include "presentation/ISerializable.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace sl {
class Message;
}

namespace service {

class ProxySettings : public sl::ISerializable {
public:
  struct Addr {
    std::string mHost;        // empty: no proxy named
    std::uint16_t mPort = 0;  // 0: none

    bool operator==(const Addr& other) const = default;
    // Host, then port.
    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
  };

  struct Login {
    std::string mLogin;
    std::string mDomain;
    std::string mPassword;

    // The three texts byte by byte.
    bool operator==(const Login& other) const = default;
    // Login, domain, password, each scrambled.
    void serialize(sl::Message& message) const;
    // Each text through hx::decrypt.
    void deserialize(sl::Message& message);
  };

  struct Behaviour {
    static constexpr const char cDefaultAgent[] =
        "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
        ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0";

    std::string mAgent = cDefaultAgent;
    // The server is reached through the HTTP tunnel only.
    bool mRugwise = false;
    // The proxy's authentication needs the domain with the user name.
    bool mAuthNeedsDomain = false;

    bool operator==(const Behaviour& other) const = default;
    // Agent, rugwise flag, needs-domain flag.
    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
  };

  static constexpr const char cTypeName[] = "ProxySettings";

  ProxySettings();
  ProxySettings(const ProxySettings& other);
  ProxySettings& operator=(const ProxySettings& other);
  ~ProxySettings() override;

  // All nine values equal, texts byte by byte.
  bool operator==(const ProxySettings& other) const;
  bool operator!=(const ProxySettings& other) const { return !(*this == other); }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;
  // One "ProxySettings" value of the message into this one; see above.
  hx::ErrorID read(sl::Message& message);

  // The stored text forms: the XML message text of the value, and reading
  // it back from an XML or a JSON message text (refused as read() does).
  std::string asXmlText() const;
  hx::ErrorID readXmlText(const std::string& text);
  hx::ErrorID readJsonText(const std::string& text);

  Addr mAddr;
  Login mLogin;
  Behaviour mBehaviour;
  bool mAutodetect = true;
};

// Host, port, login, domain, whether a password is set, agent and the three
// flags; never the password itself.
std::ostream& operator<<(std::ostream& os, const ProxySettings& settings);

}  // namespace service
