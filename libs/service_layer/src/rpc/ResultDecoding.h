#pragma once
// Reading the result texts of the server's answers: a JSON array whose
// leading elements are read in order into typed values, each with the codec
// of its type record; elements past them are not read.
//
// A text that cannot be read (no array, too few elements, elements of
// another kind) is logged as "could not decode the <n> bytes of a result",
// never with its text, which may hold secrets. A one-shot call
// must still end: its error callback then gets sl_DataContentError, so a
// caller waiting for the answer is not left waiting for ever. A
// subscription skips the bad result and goes on.
//
// Stateless templates; run on the thread that delivers the answer.
#include "ErrorID.h"
#include "Reflection.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonMessage.h"

#include <boost/function.hpp>

#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace service::results {

void logUndecodable(const std::string& text);
// onError(code) queued on the calling thread, for a call that cannot be
// made at all; nothing for an empty callback.
void postError(const boost::function<void(hx::ErrorID)>& onError, hx::ErrorID code);

// The values, or empty (logged) when the text does not hold them.
template <class... T>
std::optional<std::tuple<T...>> decode(const std::string& text)
{
  std::tuple<T...> values{};
  try {
    sl::JsonMessage message;
    message.reset(text);
    sl::detail::readValues(values, message, std::index_sequence_for<T...>{});
  } catch (...) {
    logUndecodable(text);
    return std::nullopt;
  }
  return values;
}

// The success path of a one-shot call: deliver(values...) with the decoded
// values, or onError(sl_DataContentError) when they cannot be read.
template <class... T, class F>
boost::function<void(const std::string&)> oneShot(F deliver, boost::function<void(hx::ErrorID)> onError)
{
  return [deliver, onError](const std::string& text) {
    auto values = decode<T...>(text);
    if (!values) {
      if (onError) onError(hx::sl_DataContentError);
      return;
    }
    std::apply(deliver, std::move(*values));
  };
}

// The result path of a subscription: deliver(values...) for every result
// that can be read; one that cannot is skipped.
template <class... T, class F>
boost::function<void(const std::string&)> everyResult(F deliver)
{
  return [deliver](const std::string& text) {
    auto values = decode<T...>(text);
    // Handed over, not copied: a target that keeps them takes them.
    if (values) std::apply(deliver, std::move(*values));
  };
}

}  // namespace service::results
