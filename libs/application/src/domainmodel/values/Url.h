#pragma once
// application::dm::Url: a URL as a value of the model (update and
// tool-configuration addresses, page addresses), written to and read from a
// message as a complex value "Url": server, path, port, scheme text, domain,
// login, passphrase (seven strings), then the scheme number. The rendered
// text and the parse result of the URL travel in no form.
//
// Reading applies the scheme number through sl::Url::setScheme, so a known
// number brings its own scheme text and any other keeps the text read. What
// a message does with missing values is the message's. A plain value.
#include "transport/Url.h"

#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Url : public sl::Url {
public:
  Url() = default;
  Url(const sl::Url& url) : sl::Url(url) {}
  // The text parsed, then login, passphrase and domain set.
  Url(const std::string& text, const std::string& login, const std::string& passphrase, const std::string& domain)
      : sl::Url(text, login, passphrase, domain)
  {
  }

  void serialize(sl::Message& message) const;
  void deserialize(sl::Message& message);
  sl::Url get() const { return *this; }

  // The same forms for a plain sl::Url.
  static void write(sl::Message& message, const sl::Url& url);
  static void read(sl::Message& message, sl::Url& url);
};

}  // namespace application::dm
