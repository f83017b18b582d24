#include "detect/DetectPage.h"

#include "HttpMessage.h"
#include "HttpRouter.h"
#include "rpc/CallLog.h"

#include <vector>

namespace nsvc {

namespace {
constexpr std::string_view kPositiveBody = "OK\n";
constexpr std::string_view kNegativeBody = "no relay here\n";
}  // namespace

std::optional<DetectPage::Answer> DetectPage::answerOf(std::string_view name)
{
  static constexpr std::pair<std::string_view, Answer> kAnswers[] = {
    {"ok", Answer::Ok}, {"notFound", Answer::NotFound}, {"noOk", Answer::NoOk},
    {"error", Answer::Error}, {"none", Answer::None},
  };
  for (const auto& [text, answer] : kAnswers)
    if (text == name)
      return answer;
  return std::nullopt;
}

void DetectPage::addRoutes(HttpRouter& router)
{
  router.add(std::string(kPath), [this](HttpRequest request, HttpReply reply) {
    log_.add(request.connection, request.secure ? "detect https" : "detect http", "in",
             request.head + "\r\n" + request.body);
    if (request.method != "GET" && request.method != "POST") {
      HttpResponse refusal{405, "text/plain", "GET or POST\n"};
      refusal.headers.emplace_back("Allow", "GET, POST");
      return reply(std::move(refusal));
    }
    Answer answer = Answer::Ok;
    {
      std::lock_guard lock(mutex_);
      const auto it = answers_.find({request.secure, request.method});
      if (it != answers_.end())
        answer = it->second;
    }
    HttpResponse response{200, "text/plain", std::string(kPositiveBody)};
    switch (answer) {
    case Answer::Ok:
      break;
    case Answer::NotFound:
      response.status = 404;
      break;
    case Answer::NoOk:
      response.body = kNegativeBody;
      break;
    case Answer::Error:
      response.status = 500;
      response.body = "internal error\n";
      break;
    case Answer::None:
      response.abort = true;
      break;
    }
    reply(std::move(response));
  });
}

std::string DetectPage::set(const std::string& scheme, const std::string& method, Answer answer)
{
  std::vector<bool> schemes;
  if (scheme.empty() || scheme == "http")
    schemes.push_back(false);
  if (scheme.empty() || scheme == "https")
    schemes.push_back(true);
  if (schemes.empty())
    return "a scheme is http or https";
  if (!method.empty() && method != "GET" && method != "POST")
    return "a method is GET or POST";
  std::lock_guard lock(mutex_);
  for (const bool secure : schemes)
    for (const char* each : {"GET", "POST"})
      if (method.empty() || method == each)
        answers_[{secure, each}] = answer;
  return {};
}

void DetectPage::clear()
{
  std::lock_guard lock(mutex_);
  answers_.clear();
}

}  // namespace nsvc
