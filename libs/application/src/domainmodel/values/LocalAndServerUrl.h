#pragma once
// application::dm::LocalAndServerUrl: the two addresses of one resource a
// peer is offered, the local one and the one through the server. Written as
// a complex value "LocalAndServerUrl" holding the version text "1.0" (not
// looked at on reading) and the two addresses in the form of
// application::dm::Url. A plain value.
#include "transport/Url.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Url;

class LocalAndServerUrl {
public:
  LocalAndServerUrl() = default;
  LocalAndServerUrl(const Url& local, const Url& remote);
  LocalAndServerUrl(const sl::Url& local, const sl::Url& remote) : mLocal(local), mRemote(remote) {}
  virtual ~LocalAndServerUrl() = default;
  LocalAndServerUrl(const LocalAndServerUrl&) = default;
  LocalAndServerUrl& operator=(const LocalAndServerUrl&) = default;

  virtual std::string getType() const { return "LocalAndServerUrl"; }
  virtual std::string getVersion() const { return "1.0"; }

  const sl::Url& local() const { return mLocal; }
  const sl::Url& remote() const { return mRemote; }
  bool equals(const LocalAndServerUrl& other) const;
  // Both sides have a server text and a port above 0.
  bool isValidAddress() const;

  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);

private:
  sl::Url mLocal;
  sl::Url mRemote;
};

}  // namespace application::dm
