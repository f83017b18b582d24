#include "rpc/RpcMessage.h"

#include "rpc/ResultCodes.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace nsvc::rpc {

namespace {
namespace json = boost::json;

bool fail(std::string* why, const char* reason)
{
  if (why)
    *why = reason;
  return false;
}

bool readId(const json::object& object, Message& message, std::string* why)
{
  const auto* id = object.if_contains("id");
  if (!id || !id->is_array() || id->as_array().size() < 2 || !id->as_array()[0].is_string())
    return fail(why, "the id is not an array of a string and an integer");
  const auto& number = id->as_array()[1];
  if (number.is_int64())
    message.number = static_cast<std::uint32_t>(number.as_int64());
  else if (number.is_uint64())
    message.number = static_cast<std::uint32_t>(number.as_uint64());
  else
    return fail(why, "the id is not an array of a string and an integer");
  message.sender = std::string(id->as_array()[0].as_string());
  message.id = json::serialize(*id);
  return true;
}

std::string trimPart(std::string_view text)
{
  for (const char c : std::string_view("/ \n\r\a\t", 6)) {
    while (!text.empty() && text.back() == c)
      text.remove_suffix(1);
    while (!text.empty() && text.front() == c)
      text.remove_prefix(1);
  }
  return std::string(text);
}

// Moves `i` past the string that starts at `text[i]` (a quote).
std::size_t skipString(std::string_view text, std::size_t i)
{
  for (++i; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  return i;
}

bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string compact(std::string_view value)
{
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    if (value[i] == '"') {
      const std::size_t end = skipString(value, i);
      out.append(value.substr(i, end - i));
      i = end;
    } else {
      if (!isBlank(value[i]))
        out += value[i];
      ++i;
    }
  }
  return out;
}
}  // namespace

std::optional<Message> readMessage(std::string_view text, std::string* why)
{
  json::error_code error;
  const json::value value = json::parse(text, error);
  if (error) {
    fail(why, "not JSON");
    return std::nullopt;
  }
  if (!value.is_object()) {
    fail(why, "not a JSON object");
    return std::nullopt;
  }
  const auto& object = value.as_object();
  Message message;
  if (const auto* code = object.if_contains("error")) {
    message.kind = Message::Error;
    if (!code->is_array() || code->as_array().empty() || !code->as_array()[0].is_number()) {
      fail(why, "the error is not an array that begins with a code");
      return std::nullopt;
    }
    const auto& first = code->as_array()[0];
    if (first.is_int64())
      message.code = static_cast<std::uint32_t>(first.as_int64());
    else if (first.is_uint64())
      message.code = static_cast<std::uint32_t>(first.as_uint64());
    else {
      fail(why, "the error code is not an integer");
      return std::nullopt;
    }
  } else if (const auto* method = object.if_contains("method")) {
    message.kind = Message::Request;
    const auto* params = object.if_contains("params");
    if (!method->is_string() || !params || !params->is_array()) {
      fail(why, "a request needs a method text and a params array");
      return std::nullopt;
    }
    message.method = std::string(method->as_string());
    message.params = rawMember(text, "params").value_or(json::serialize(*params));
  } else if (const auto* result = object.if_contains("result")) {
    message.kind = Message::Result;
    if (!result->is_array()) {
      fail(why, "the result is not an array");
      return std::nullopt;
    }
  } else {
    fail(why, "neither a request nor a reply");
    return std::nullopt;
  }
  if (!readId(object, message, why))
    return std::nullopt;
  return message;
}

Address splitAddress(std::string_view method)
{
  Address address;
  const auto slash = method.find('/');
  std::string_view rest = method;
  if (slash != std::string_view::npos) {
    address.endpoint = trimPart(method.substr(0, slash));
    rest = method.substr(slash + 1);
  }
  const auto colons = rest.find("::");
  if (colons == std::string_view::npos) {
    address.member = trimPart(rest);
  } else {
    const std::string object = trimPart(rest.substr(0, colons));
    const std::string foo = trimPart(rest.substr(colons + 2));
    address.member = foo.empty() ? object : object + "::" + foo;
  }
  return address;
}

std::optional<std::string> rawMember(std::string_view object, std::string_view key)
{
  int depth = 0;
  for (std::size_t i = 0; i < object.size();) {
    const char c = object[i];
    if (c == '"') {
      const std::size_t end = skipString(object, i);
      if (depth == 1) {
        std::size_t colon = end;
        while (colon < object.size() && isBlank(object[colon]))
          ++colon;
        if (colon < object.size() && object[colon] == ':' && object.substr(i + 1, end - i - 2) == key) {
          // The value runs to the next comma or closing brace at this level.
          std::size_t start = colon + 1;
          std::size_t j = start;
          int inner = 0;
          while (j < object.size()) {
            const char d = object[j];
            if (d == '"') {
              j = skipString(object, j);
              continue;
            }
            if (d == '{' || d == '[')
              ++inner;
            else if (d == '}' || d == ']') {
              if (inner == 0)
                break;
              --inner;
            } else if (d == ',' && inner == 0)
              break;
            ++j;
          }
          return compact(object.substr(start, j - start));
        }
      }
      i = end;
      continue;
    }
    if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']')
      --depth;
    ++i;
  }
  return std::nullopt;
}

std::string formatResult(std::string_view id, std::string_view result)
{
  return "{\"result\":" + std::string(result) + ",\"id\":" + std::string(id) + "}";
}

std::string formatError(std::string_view id, std::uint32_t code)
{
  return "{\"error\":[" + std::to_string(code) + ",\"" + codeName(code) + "\"],\"id\":" + std::string(id) + "}";
}

std::string formatRequest(std::string_view method, std::string_view params, std::string_view id)
{
  return "{\"method\":" + json::serialize(json::string_view(method.data(), method.size())) + ",\"params\":" +
         std::string(params) + ",\"id\":" + std::string(id) + "}";
}

}  // namespace nsvc::rpc
