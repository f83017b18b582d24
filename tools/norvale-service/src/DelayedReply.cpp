#include "DelayedReply.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace nsvc {

void replyAfter(boost::asio::io_context& io, std::chrono::milliseconds delay, const HttpReply& reply,
                HttpResponse response)
{
  if (delay.count() <= 0)
    return reply(std::move(response));
  auto timer = std::make_shared<boost::asio::steady_timer>(io, delay);
  timer->async_wait([timer, reply, response = std::move(response)](boost::system::error_code error) mutable {
    if (!error)
      reply(std::move(response));
  });
}

}  // namespace nsvc
