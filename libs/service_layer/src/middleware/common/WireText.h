#pragma once
// The pieces the JSON-RPC messages are written from and read with: the id
// member both ways, escaped strings, unsigned numbers and code names.
// Stateless; any thread.
#include "ErrorID.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sl {
class JsonMessage;
}

namespace service::middleware::wire {

// Appends ,"id":["<sender>",<id>]} (the end of every message).
void appendIdAndClose(std::string& out, const std::string& sender, std::uint32_t id);
// Appends the text as a quoted JSON string with escapes.
void appendString(std::string& out, const std::string& text);
void appendUnsigned(std::string& out, std::uint32_t value);
// The code's name, or "unknown ErrorID id (<n>)".
std::string codeName(hx::ErrorID code);

// Reads "id" (an array of a string and an integer) of a parsed object;
// throws an sl::JsonError for any other shape.
void readId(sl::JsonMessage& msg, std::string& sender, std::uint32_t& id);
// The member `name` of a parsed object as compact JSON text (it must be an
// array; throws as rdValueAsCompactString does). `text`, the text the
// message was read from, gives the bytes as they are where they already
// are in compact form; otherwise, or when empty, they are written anew.
std::string compactArrayMember(const sl::JsonMessage& msg, std::string_view text, const char* name);

}  // namespace service::middleware::wire
