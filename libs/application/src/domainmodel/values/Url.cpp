#include "domainmodel/values/Url.h"

#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

namespace application::dm {

void Url::serialize(sl::Message& message) const { write(message, *this); }

void Url::deserialize(sl::Message& message) { read(message, *this); }

void Url::write(sl::Message& message, const sl::Url& url)
{
  sl::WriteComplexTypeScope scope(message, "Url");
  message.WriteString(url.getServer());
  message.WriteString(url.getPath());
  message.WriteString(url.getPort());
  message.WriteString(url.getSchemeText());
  message.WriteString(url.getDomain());
  message.WriteString(url.getLogin());
  message.WriteString(url.getPassphrase());
  message.WriteSignedInt(static_cast<int>(url.getScheme()));
}

void Url::read(sl::Message& message, sl::Url& url)
{
  sl::ReadComplexTypeScope scope(message);
  std::string server = url.getServer(), path = url.getPath(), port = url.getPort(),
              schemeText = url.getSchemeText(), domain = url.getDomain(), login = url.getLogin(),
              passphrase = url.getPassphrase();
  message.ReadString(server);
  message.ReadString(path);
  message.ReadString(port);
  message.ReadString(schemeText);
  message.ReadString(domain);
  message.ReadString(login);
  message.ReadString(passphrase);
  int scheme = static_cast<int>(url.getScheme());
  message.ReadSignedInt(scheme);
  url.setServer(server);
  url.setPath(path);
  url.setPortText(port);
  url.setSchemeText(schemeText);
  url.setDomain(domain);
  url.setLogin(login);
  url.setPassphrase(passphrase);
  url.setScheme(static_cast<sl::URL_SCHEME>(scheme));
}

}  // namespace application::dm
