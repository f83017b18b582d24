#pragma once
// The page "/detect.cgi" of the HTTP and HTTPS servers, the peer of the
// client's HTTP probe: by default it answers 200 with a body containing
// "OK". Tests script the answer per scheme and method:
//
//   Ok        200, body with "OK" (the default)
//   NotFound  404, body with "OK"
//   NoOk      200, body without "OK"
//   Error     500
//   None      no answer: the connection is closed
//
// Methods other than GET and POST get 405. Every request goes into the call
// log ("detect http" or "detect https", direction "in"): its request line,
// header lines as received, an empty line, then its body.
//
// The handler runs on the network thread; set and clear may be called from
// any thread.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace nsvc::rpc {
class CallLog;
}

namespace nsvc {

class HttpRouter;

class DetectPage {
public:
  enum class Answer { Ok, NotFound, NoOk, Error, None };

  static constexpr std::string_view kPath = "/detect.cgi";

  // The answer of its name ("ok", "notFound", "noOk", "error", "none");
  // empty for any other text.
  static std::optional<Answer> answerOf(std::string_view name);

  // `log` must outlive the servers that route to this page.
  explicit DetectPage(rpc::CallLog& log) : log_(log) {}

  void addRoutes(HttpRouter& router);

  // Scripts the answer to `method` ("GET", "POST") over `scheme` ("http",
  // "https"); an empty scheme or method stands for both. Returns the reason
  // when a scheme or method is none of those, else "".
  std::string set(const std::string& scheme, const std::string& method, Answer answer);
  void clear();

private:
  rpc::CallLog& log_;
  std::mutex mutex_;
  std::map<std::pair<bool, std::string>, Answer> answers_;  // (secure, method)
};

}  // namespace nsvc
