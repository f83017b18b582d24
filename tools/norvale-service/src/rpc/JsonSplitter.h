#pragma once
// Cuts a byte stream into JSON texts the way the client's JSON channel does:
// a text runs from the brace or bracket that opens an outermost object or
// array to the byte that closes it, braces and brackets inside strings (with
// their escapes) not counted. Bytes between texts (white space, line ends,
// stray characters, outermost strings and numbers) are dropped. Texts may be
// split anywhere, or several may come in one piece.
//
// Not thread-safe: one splitter per connection, used by its owner only.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nsvc::rpc {

class JsonSplitter {
public:
  // `maxText`: the longest text taken; a longer one, complete or not, makes
  // the splitter fail for good.
  explicit JsonSplitter(std::size_t maxText) : maxText_(maxText) {}

  // Appends `bytes` and moves every text now complete to `texts`. Returns
  // false (and takes nothing more) once a text exceeded the bound.
  bool feed(std::string_view bytes, std::vector<std::string>& texts);

  bool failed() const { return failed_; }
  // Bytes held that belong to a text not yet complete.
  std::size_t pending() const { return buffer_.size(); }

private:
  std::size_t maxText_;
  std::string buffer_;  // from the opening byte of the open text on
  std::size_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;   // the previous byte in the string was a lone backslash
  bool outerString_ = false;  // the open string lies outside any text
  bool failed_ = false;
};

}  // namespace nsvc::rpc
