#pragma once
// application::dm::ServerKeys: the server keys of the model: up to three
// parts joined by cKeySplitChar ("~"), each part escaped so that a "~" inside
// it ("{TILDE}" in the key) survives the join. The server-stored objects take
// these operations as class-level operations of their own; the texts are
// stored on the server and exchanged with other processes, so they must stay
// byte for byte as they are.
//
// No operation fails or reports; any text gives a defined result. Stateless,
// any thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace application::dm {

// The part with every "~" replaced by "{TILDE}".
std::string escape(const std::string& part);

class ServerKeys {
public:
  static constexpr char cKeySplitChar = '~';

  static std::string escape(const std::string& part);
  // The text with every "{TILDE}" replaced by "~".
  static std::string unescape(const std::string& text);
  static std::string createKey(const std::string& a);
  static std::string createKey(const std::string& a, const std::string& b);
  static std::string createKey(const std::string& a, const std::string& b, const std::string& c);
  // The key cut at every "~", each piece trimmed of blanks, carriage
  // returns, line feeds and tabs, empty pieces dropped, the rest unescaped.
  static std::deque<std::string> splitKey(const std::string& key);
  // The unescaped piece of that list at `index`; the empty text when the
  // key has no piece there.
  static std::string partFromKey(const std::string& key, std::uint32_t index);
  // The first `count` pieces of that list in one pass, into parts[0] to
  // parts[count - 1] (their room kept for the next key); the number of
  // pieces the key has up to `count`. Parts past that number are left as
  // they were.
  static std::size_t partsFromKey(const std::string& key, std::string* parts, std::size_t count);
};

}  // namespace application::dm
