#pragma once
// sl::UrlParser: splits a text into the parts of a URL. Stateless; every
// operation is static and safe from any thread. Parsing never throws: the
// outputs are always left defined and the result says what was wrong:
// - NoError: a known scheme word, a server (or a file URL) and a sound port;
// - sl_InvalidServerAddress: the server is empty;
// - hx_WrongFormat: ":" with an empty port, or "\", "/" or ":" in server or
//   port;
// - hx_NotSupportedFormat: the word before "://" is no scheme word ("http",
//   "https", "file", "urp", "ftp", "vnc", "rdp", case-sensitive); the other
//   outputs are then untouched.
// A text without "://" is read with the prefix "http://" when it holds a
// ":", else as a file path, a relative one against the working directory.
// The path of "file:///abs/path" is absolute. Default ports are filled in
// after an error too.
#include "ErrorID.h"
#include "presentation/EnumerationNames.h"

#include <string>

namespace sl {

class UrlParser {
public:
  UrlParser() = default;
  ~UrlParser() = default;

  // The scheme text is emptied first; login and passphrase change only when
  // the text has a user part. `defaultPrefix` (may be null) replaces the
  // implicit prefix of a text without "://".
  static hx::ErrorID parseServerAddress(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
                                        std::string& port, std::string& path, std::string& login,
                                        std::string& passphrase, const std::string& text,
                                        const char* defaultPrefix = nullptr);

  // The part after "://" of the scheme named; each fills in its default port.
  static hx::ErrorID parseHttpSuffix(std::string& server, std::string& port, std::string& path,
                                     std::string& login, std::string& passphrase, const std::string& suffix);
  static hx::ErrorID parseHttpsSuffix(std::string& server, std::string& port, std::string& path,
                                      std::string& login, std::string& passphrase, const std::string& suffix);
  static hx::ErrorID parseUrpSuffix(std::string& server, std::string& port, std::string& path,
                                    std::string& login, std::string& passphrase, const std::string& suffix);
  static hx::ErrorID parseFtpSuffix(std::string& server, std::string& port, std::string& path,
                                    std::string& login, std::string& passphrase, const std::string& suffix);
  static hx::ErrorID parseVncSuffix(std::string& server, std::string& port, std::string& path,
                                    std::string& login, std::string& passphrase, const std::string& suffix);
  static hx::ErrorID parseRdpSuffix(std::string& server, std::string& port, std::string& path,
                                    std::string& login, std::string& passphrase, const std::string& suffix);
  // No port; an empty host ("file:///a") leaves the path absolute, any other
  // relative path is made absolute against the working directory and
  // canonical; "\" becomes "/", and an empty server is no error.
  static hx::ErrorID parseFileSuffix(std::string& server, std::string& port, std::string& path,
                                     std::string& login, std::string& passphrase, const std::string& suffix);
  // "[user[:pass]@]host[:port][/path]"; file and urp texts keep "@" in the
  // host. No default port.
  static hx::ErrorID parseHtmlCompatibleSuffix(std::string& server, std::string& port, std::string& path,
                                               std::string& login, std::string& passphrase,
                                               const std::string& suffix, URL_SCHEME scheme);

  static hx::ErrorID isValid(const std::string& text);
  static URL_SCHEME getScheme(const std::string& text);

  // Token helpers. Each returns the piece trimmed of blanks (character 32).
  // str_get_token: up to the first `delimiter` searched from index 0; the
  // position moves behind it; empty and unmoved when there is none.
  static std::string str_get_token(const std::string& text, unsigned int& position, const std::string& delimiter);
  // str_get_delim: up to the first of `delimiters` from the position, which
  // moves behind it; empty and unmoved when there is none.
  static std::string str_get_delim(const std::string& text, unsigned int& position, const char* delimiters);
  // str_tail: from the position to the end; the position becomes the length.
  static std::string str_tail(const std::string& text, unsigned int& position);

private:
  // A text without scheme and without ":", read as the path of a file URL.
  static hx::ErrorID parseBareFilePath(URL_SCHEME& scheme, std::string& schemeText, std::string& server,
                                       std::string& port, std::string& path, const std::string& text);
  // A relative path made absolute against the working directory and
  // canonical; "\" becomes "/".
  static void makeFilePath(std::string& path);
};

}  // namespace sl
