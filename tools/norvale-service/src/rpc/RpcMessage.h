#pragma once
// The three JSON-RPC messages as the client writes and reads them: the
// request {"method":"endpoint/obj::foo","params":[...],"id":[sender,n]}, the
// success reply {"result":[...],"id":[...]} and the error reply
// {"error":[code,"name"],"id":[...]}. Pure functions on untrusted text: a
// text of another shape reads as empty.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::rpc {

struct Message {
  enum Kind { Request, Result, Error };
  Kind kind = Request;
  std::string method;   // request: the address text as sent
  std::string params;   // request: the params array, compact, values as sent
  std::string sender;   // first element of the id
  std::uint32_t number = 0;  // second element of the id, its low 32 bits
  std::string id;       // the id array, compact, to be sent back unchanged
  std::uint32_t code = 0;    // error reply: the code
};

// Reads one text cut by the JsonSplitter. As the client does: a text with
// "error" is an error reply, else one with "method" a request, else one with
// "result" a success reply. Empty (with the reason in `why`) when the text
// is no JSON object, or the member that decides its kind, or the id (an
// array of a string and an integer), has the wrong type.
std::optional<Message> readMessage(std::string_view text, std::string* why = nullptr);

// An address split as the client splits it: the endpoint before the first
// "/", the object before the first "::" after it, the method after that;
// every part trimmed of "/", blanks, line ends, BEL and tabs.
struct Address {
  std::string endpoint;
  std::string member;  // "obj::foo", or "obj" without a method
};
Address splitAddress(std::string_view method);

// The raw value of a top-level member of a JSON object text, compacted
// (white space outside strings removed); empty when there is none. `object`
// must be valid JSON (readMessage accepted it).
std::optional<std::string> rawMember(std::string_view object, std::string_view key);

std::string formatResult(std::string_view id, std::string_view result);
std::string formatError(std::string_view id, std::uint32_t code);
std::string formatRequest(std::string_view method, std::string_view params, std::string_view id);

}  // namespace nsvc::rpc
