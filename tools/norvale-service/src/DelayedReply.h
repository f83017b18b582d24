#pragma once
// Answers a request after a scripted delay (at once for none), on the
// network thread of `io`; an answer whose wait is cancelled (the service
// stops) is dropped.
#include "HttpMessage.h"

#include <chrono>

namespace boost::asio {
class io_context;
}

namespace nsvc {

void replyAfter(boost::asio::io_context& io, std::chrono::milliseconds delay, const HttpReply& reply,
                HttpResponse response);

}  // namespace nsvc
