// Chat texts come from every participant of a support case; the chat pane
// turns their emoticon codes into inline pictures with the 8-bit toImage and
// a sender's picker goes the other way. Each input is taken as a peer's
// text: both conversions must not crash, and a valid UTF-8 text that holds
// no inline picture fragment of its own comes back unchanged after toImage
// and toText.
#include "presentation/UI/EmoticonsProvider.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string input(reinterpret_cast<const char*>(data), size);

  std::string asText = input;
  EmoticonsProvider::toText(asText);

  std::string roundTrip = input;
  EmoticonsProvider::toImage(roundTrip);
  const bool validUtf8 = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size())).toStdString() == input;
  const bool holdsFragment = input.find("<img src=\":/emoticon/") != std::string::npos;
  EmoticonsProvider::toText(roundTrip);
  if (validUtf8 && !holdsFragment && roundTrip != input) std::abort();
  return 0;
}
