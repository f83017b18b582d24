#pragma once
// sl::JsonReader: JSON text into an sl::JsonValue tree, for the JSON message.
//
// Reads the first complete JSON value of a text and ignores whatever follows
// it (as the reader it replaces did). Bytes that are no valid UTF-8 are taken
// as they are. Nesting deeper than kMaxDepth arrays and objects is refused,
// so received text cannot make the tree or the parse unbounded in depth.
// Compact texts of arrays and plain values, as the writer makes them, take
// a quicker road to the same tree.
// Stateless; any thread.
#include <cstddef>
#include <string_view>

namespace sl {

class JsonValue;

class JsonReader {
public:
  // The deepest nesting of arrays and objects a text may have.
  static constexpr std::size_t kMaxDepth = 1000;

  // True with the value in `out`; false, with `out` null, for a text that
  // holds no complete JSON value or nests too deeply.
  static bool parse(std::string_view text, JsonValue& out);
};

}  // namespace sl
