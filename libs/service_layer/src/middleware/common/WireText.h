#pragma once
// The pieces the JSON-RPC messages are written from and read with: the id
// member both ways, escaped strings, unsigned numbers and code names.
// Stateless; any thread.
#include "ErrorID.h"

#include <cstdint>
#include <string>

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

}  // namespace service::middleware::wire
