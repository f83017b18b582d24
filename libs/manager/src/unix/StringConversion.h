#pragma once
// Conversions between the platform's string objects and the program's byte
// texts. On this platform the platform's strings are zero-terminated UTF-8
// character arrays, the same encoding the program uses inside, so the
// conversions copy and check that the bytes are well-formed UTF-8. Safe from
// any thread.
#include <string>

namespace hx {

// The text of `text` up to its first zero byte; the empty text for a null
// pointer or bytes that are not well-formed UTF-8.
std::string CFStringToCPPString(const char* text);
// A new zero-terminated copy of `text` up to its first zero byte, allocated
// with malloc (the caller frees it); null when the bytes are not well-formed
// UTF-8 or memory runs out.
char* CPPStringToCFString(const std::string& text);

}  // namespace hx
