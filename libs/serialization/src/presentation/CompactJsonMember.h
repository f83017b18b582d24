#pragma once
// sl::CompactJsonMember: the text of an array member of a received JSON
// object, taken from the received bytes where they already are what
// JsonWriter's compact form of that member gives; so a reply's result, for
// one, is handed on without being written anew.
//
// Only the plainest texts qualify: arrays (nested less deeply than the
// reader's bound) of strings (with exactly the writer's escapes), integers
// of up to 18 digits, true, false and null, no blanks. Such a member is
// also valid JSON by itself, so a text the reader takes still is one with
// the member replaced by another array. Objects, reals and any other spelling qualify not (the writer
// would spell them its own way, or a duplicate key could read otherwise),
// nor does a member found behind a key that holds an escape. Stateless;
// any thread.
#include <optional>
#include <string_view>

namespace sl {

class CompactJsonMember {
public:
  // The bytes of the first member `name` of the object `text`, which must
  // be a text JsonReader takes, when they are the compact form of its
  // value; nothing otherwise (the member is then to be written from the
  // parsed tree, whatever it holds).
  static std::optional<std::string_view> find(std::string_view text, std::string_view name);
};

}  // namespace sl
