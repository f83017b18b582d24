#pragma once
// The errors of the JSON encoding: the JSON message raises them from its
// Read, lookup and binary operations and never catches them; the decoders of
// received texts catch every sl::JsonError and log the text as not
// decodable. Plain values, any thread.
#include <stdexcept>
#include <string>

namespace sl {

class JsonError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An element or member of another JSON kind than the one asked for, or an
// operation on a root of the wrong kind.
class JsonTypeError : public JsonError {
public:
  using JsonError::JsonError;
};

// A read at or past the end of the current array, with no array open, or of
// a member that is not there.
class JsonOutOfRange : public JsonError {
public:
  using JsonError::JsonError;
};

// A binary value whose text is no complete deflate stream, or that inflates
// past the allowed size.
class JsonDecodeError : public JsonError {
public:
  using JsonError::JsonError;
};

}  // namespace sl
