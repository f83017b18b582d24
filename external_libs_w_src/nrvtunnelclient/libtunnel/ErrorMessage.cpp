#include "ErrorMessage.h"

#include <ostream>

namespace tx {

ErrorMessage ErrorMessage::prepend(tx::error::Error newError, const std::string& newMessage) const
{
  std::string earlier = "Was: Err " + std::to_string(static_cast<int>(error)) + " " + message + "\n";
  earlier += history;
  return ErrorMessage(newError, newMessage, earlier);
}

std::ostream& operator<<(std::ostream& os, const ErrorMessage& e)
{
  if (e.error == error::NoError)
    os << "NoError";
  else
    os << "Err " << static_cast<int>(e.error);
  if (!e.message.empty()) {
    os << ' ' << e.message;
    if (!e.history.empty())
      os << std::endl << e.history;
  }
  return os;
}

}  // namespace tx
