#include "transport/Channels/SessionTokenCheckLayer.h"

#include "log/FullLog.h"
#include "mem/MemoryAtomList.h"

namespace sl {
namespace {

const std::string cOffer = "STOKEN";
const std::string cAnswer = "CHECK";
const std::string cAccepted = "OK";
const std::string cRefused = "INVALID";

// Equal length, then every byte looked at, whatever the first difference.
bool sameToken(const std::string& a, const std::string& b)
{
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return difference == 0;
}

}  // namespace

SessionTokenCheckLayer* SessionTokenCheckLayer::create(const std::string& token)
{
  auto* layer = new SessionTokenCheckLayer();
  layer->init(token);
  return layer;
}

SessionTokenCheckLayer::SessionTokenCheckLayer() = default;

SessionTokenCheckLayer::~SessionTokenCheckLayer() { disconnect_all(); }

bool SessionTokenCheckLayer::isInitialized() const { return !mToken.empty(); }

void SessionTokenCheckLayer::startHandshake()
{
  HandshakeLayerBase::startHandshake();
  if (is(CONNECTING)) write(pack(cOffer + " " + mToken + "\n"), ErrorCallback());
}

bool SessionTokenCheckLayer::scanLine()
{
  while (!mBroken) {
    hx::mem::MemoryAtomList taken;
    if (read(1, &taken) != hx::NoError) return false;
    if (taken.size() != 1) {
      mBroken = true;
      return false;
    }
    char byte = 0;
    taken.copy_front(&byte, 1);
    if (byte == '\n') return true;
    if (byte == '\0' || mLine.size() >= cMaxLineLength) {
      mBroken = true;
      return false;
    }
    mLine.push_back(byte);
  }
  return false;
}

void SessionTokenCheckLayer::continueHandshake()
{
  if (isAborting() || mBroken) return;
  enum class Outcome { Pending, Accepted, Refused } outcome = Outcome::Pending;
  while (outcome == Outcome::Pending && scanLine()) {
    const std::size_t space = mLine.find(' ');
    if (space == std::string::npos || mLine.find(' ', space + 1) != std::string::npos) {
      mBroken = true;
      break;
    }
    const std::string first = mLine.substr(0, space);
    const std::string second = mLine.substr(space + 1);
    if (is(CONNECTING)) {
      if (first == cAnswer && second == cAccepted)
        outcome = Outcome::Accepted;
      else if (first == cAnswer && second == cRefused)
        outcome = Outcome::Refused;
      else
        mBroken = true;
      break;
    }
    if (is(ACCEPTING)) {
      if (first != cOffer) {
        mBroken = true;
        break;
      }
      const bool match = sameToken(second, mToken);
      write(pack(cAnswer + " " + (match ? cAccepted : cRefused) + "\n"), ErrorCallback());
      outcome = match ? Outcome::Accepted : Outcome::Refused;
      break;
    }
    mLine.clear();
  }
  if (mBroken) {
    HX_LOG(hx::LogInfo) << "session token handshake: malformed line";
    abortHandshake(hx::sl_UnsupportedProtocol);
  } else if (outcome == Outcome::Refused) {
    HX_LOG(hx::LogInfo) << "session token refused";
    abortHandshake(hx::sl_ConnectionRefused);
  } else if (outcome == Outcome::Accepted) {
    finishHandshake(hx::NoError);
  }
}

}  // namespace sl
