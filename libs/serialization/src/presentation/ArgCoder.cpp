#include "presentation/ArgCoder.h"

#include "log/FullLog.h"

namespace sl {

void ArgDecoder::invoke(const std::string&) const {}

void ArgDecoder::invoke(const std::string&, const ResultCallback&, const ErrorCallback&) const {}

ArgDecoder::~ArgDecoder() = default;

// A failure is only logged, by the text's size: results and parameters may
// carry passwords in positional JSON, which no key-based scrubber sees. The
// target's work ends where it failed.
void ArgDecoder::decodeAndInvokeOnRpcSuccess(const std::string& text, const ArgDecoder& decoder)
{
  try {
    decoder.invoke(text);
  } catch (...) {
    HX_LOG(hx::LogError) << "could not decode the " << text.size() << " bytes of a result";
  }
}

// A failed call is only logged: neither callback is called, so the remote
// caller gets no answer,
// as for any call its handler leaves unanswered.
void ArgDecoder::decodeAndInvokeOnRpc(const std::string& text, const ResultCallback& onResult,
                                      const ErrorCallback& onError, const ArgDecoder& decoder)
{
  try {
    decoder.invoke(text, onResult, onError);
  } catch (...) {
    HX_LOG(hx::LogError) << "could not decode the " << text.size() << " bytes of parameters";
  }
}

}  // namespace sl
