#include "presentation/JsonReader.h"

#include "presentation/JsonValue.h"

#include <boost/json/basic_parser_impl.hpp>

#include <string>
#include <utility>
#include <vector>

namespace sl {
namespace {

namespace json = boost::json;

// Builds the tree with a stack of its own, one frame per open array or
// object, so that the depth costs no call depth here.
class TreeBuilder {
public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  JsonValue root;
  // No string of the text is longer than the text: the parts of escaped
  // strings are collected in one buffer of that size, made once a parse,
  // instead of one grown by doubling per string.
  std::size_t textSize = 0;

  bool on_document_begin(json::error_code&) { return true; }
  bool on_document_end(json::error_code&) { return true; }
  bool on_object_begin(json::error_code&)
  {
    mOpen.push_back({JsonValue::emptyObject(), {}});
    return true;
  }
  bool on_object_end(std::size_t, json::error_code&) { return close(); }
  bool on_array_begin(json::error_code&)
  {
    mOpen.push_back({JsonValue::emptyArray(), {}});
    return true;
  }
  bool on_array_end(std::size_t, json::error_code&) { return close(); }
  bool on_key_part(json::string_view part, std::size_t, json::error_code&)
  {
    collect(part);
    return true;
  }
  bool on_key(json::string_view part, std::size_t, json::error_code&)
  {
    mOpen.back().key = finish(part);
    return true;
  }
  bool on_string_part(json::string_view part, std::size_t, json::error_code&)
  {
    collect(part);
    return true;
  }
  bool on_string(json::string_view part, std::size_t, json::error_code&) { return add(JsonValue(finish(part))); }
  bool on_number_part(json::string_view, json::error_code&) { return true; }
  bool on_int64(std::int64_t i, json::string_view, json::error_code&) { return add(JsonValue(i)); }
  bool on_uint64(std::uint64_t u, json::string_view, json::error_code&) { return add(JsonValue(u)); }
  bool on_double(double d, json::string_view, json::error_code&) { return add(JsonValue(d)); }
  bool on_bool(bool b, json::error_code&) { return add(JsonValue(b)); }
  bool on_null(json::error_code&) { return add(JsonValue()); }
  bool on_comment_part(json::string_view, json::error_code&) { return true; }
  bool on_comment(json::string_view, json::error_code&) { return true; }

private:
  struct Frame {
    JsonValue container;
    std::string key;  // of the next member, while the container is an object
  };

  bool add(JsonValue value)
  {
    if (mOpen.empty()) {
      root = std::move(value);
    } else if (Frame& top = mOpen.back(); top.container.kind() == JsonValue::Kind::Array) {
      top.container.asArray().push_back(std::move(value));
    } else {
      top.container.append(std::move(top.key), std::move(value));
      top.key.clear();
    }
    return true;
  }
  void collect(json::string_view part)
  {
    if (mText.capacity() < textSize) mText.reserve(textSize);
    mText.append(part.data(), part.size());
  }
  // The whole string, sized to fit; the buffer stays for the next one.
  std::string finish(json::string_view last)
  {
    if (mText.empty()) return std::string(last.data(), last.size());
    mText.append(last.data(), last.size());
    std::string whole(mText);
    mText.clear();
    return whole;
  }
  bool close()
  {
    JsonValue done = std::move(mOpen.back().container);
    mOpen.pop_back();
    return add(std::move(done));
  }

  std::vector<Frame> mOpen;
  std::string mText;  // the parts of the string or key being read
};

}  // namespace

bool JsonReader::parse(std::string_view text, JsonValue& out)
{
  json::parse_options options;
  options.max_depth = kMaxDepth;
  options.allow_invalid_utf8 = true;
  json::basic_parser<TreeBuilder> parser(options);
  parser.handler().textSize = text.size();
  json::error_code ec;
  parser.write_some(false, text.data(), text.size(), ec);
  if (ec || !parser.done()) {
    out = JsonValue();
    return false;
  }
  out = std::move(parser.handler().root);
  return true;
}

}  // namespace sl
