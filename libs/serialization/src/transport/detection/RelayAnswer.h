#pragma once
// sl::RelayAnswer: what the relay probe has read of the relay's answer, and
// whether that is the expected answer: "OK" and the relay's answer token,
// anywhere and in any order, however the answer was split into pieces.
// Each piece counts up to its first NUL byte, as the relay's answer is text.
// At most a fixed number of bytes is kept: a piece that would go beyond it
// marks the answer as overlong, and an overlong answer is never accepted, so
// a peer that streams without answering cannot make the probe collect
// without bound.
//
// A plain value for the probe's own thread.
#include <cstddef>
#include <string>
#include <utility>

namespace sl {

class RelayAnswer {
public:
  // `token` must be non-empty for any answer to be accepted.
  RelayAnswer(std::string token, std::size_t maxBytes) : mToken(std::move(token)), mMaxBytes(maxBytes) {}

  // Adds one received piece of `length` bytes (any bytes; null with 0).
  void append(const char* data, std::size_t length);
  bool accepted() const;
  bool overlong() const { return mOverlong; }
  const std::string& text() const { return mText; }

private:
  std::string mToken;
  std::size_t mMaxBytes;
  std::string mText;
  bool mOverlong = false;
};

}  // namespace sl
