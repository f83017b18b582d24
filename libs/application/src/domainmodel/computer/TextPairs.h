#pragma once
// application::dm::TextPairs: the user-defined key/value pairs that travel
// with an attached process start and its address, written as the message's
// generic array of pairs of texts. Reading replaces the list; a message that
// does not hold such an array throws the message's error. Any thread.
#include <string>
#include <utility>
#include <vector>

namespace sl {
class Message;
}

namespace application::dm {

using TextPairs = std::vector<std::pair<std::string, std::string>>;

void writeTextPairs(sl::Message& message, const TextPairs& pairs);
void readTextPairs(sl::Message& message, TextPairs& pairs);

}  // namespace application::dm
