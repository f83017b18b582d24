#pragma once
// sl::SSH_NetworkHistory: what the SSH network keeps of its attempts, a base
// of the network: the steps of its state machine (ConnectState) with their
// text forms, the record of one connect attempt, the connection properties
// of the newest transition, the route an attempt used, and a bounded
// history of the transitions that is written to the log when an attempt
// ends. None of it decides a transition.
//
// Thread rule: the network's owner thread only; nothing here locks (the
// attempt record's strand set has its own lock). The log indentation used
// by the dump is the calling thread's.
//
// Bad input: a state without a name prints as "unknown ConnectState id
// (<n>)"; reading a word that is no name sets failbit and leaves the value.
// A route attached to an empty history is dropped.
#include "ErrorID.h"
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "delegate/SyncStrands.h"
#include "transport/ProxyProperty.h"
#include "transport/Route.h"
#include "transport/Url.h"
#include "transport/Url_w_SSH_Auth.h"

#include <boost/function.hpp>

#include <cstdint>
#include <deque>
#include <iosfwd>

namespace sl {

class SSH_NetworkHistory {
public:
  // The steps of the network's state machine.
  enum ConnectState : std::int32_t {
    Idle = 0,
    ConnectMain = 1,
    ConnectOverSSH_Tunnel = 2,
    OnConnectOverSSH_TunnelFailure = 3,
    TryStartHTTPS_Detection = 4,
    FindAlternativeHTTPS_Route = 5,
    OnFoundAlternativeHTTPS_Route = 6,
    OnFoundNoAlternativeHTTPS_Route = 7,
    TryEstablishHTTPS_Tunnel = 8,
    EstablishHTTPS_Tunnel = 9,
    TryEtablishHTTP_Tunnel = 10,
    FindAlternativeHTTP_Route = 11,
    OnFoundAlternativeHTTP_Route = 12,
    OnFoundNoAlternativeHTTP_Route = 13,
    EstablishHTTP_Tunnel = 14,
    OnTunnelStarted = 15,
    OnStartSSH_TunnelFinallyFailed = 16,
    OnStartHTTPS_TunnelFinallyFailed = 17,
    OnStartHTTP_TunnelFinallyFailed = 18,
    RetryConnect = 19,
    OnConnectSuccess = 20,
    OnConnectFailed = 21,
    OnDisconnected = 22,
  };
  // No name: marks the missing follower of the newest history entry.
  static constexpr ConnectState cUndefinedState = static_cast<ConnectState>(-1);
  // The history keeps at most this many entries, the newest.
  static constexpr std::size_t cHistoryLimit = 30;

  // The record of one connect attempt, held by every completion callback of
  // the attempt.
  class ConnectionArgsAndState : public hx::smart_ptr::Obj {
  public:
    ~ConnectionArgsAndState() override;

    Url_w_SSH_Auth mSSH_ServerUrl;
    Url mHTTPS_GatewayUrl;
    Url mHTTP_GatewayUrl;
    Url mTunnelUrl;  // the local address of a started tunnel
    ProxyProperty mProxy;
    boost::function<void()> mOnConnected;
    boost::function<void(hx::ErrorID)> mOnFailed;
    std::uint64_t mDeadlineMs = 0;
    // The activities still running: "EstablishHTTP_Tunnel" (a tunnel) and
    // "ConnectOverSSH_Tunnel" (the ssh through it).
    hx::delegate::SyncStrands mStrands;
    std::int32_t mHTTPS_DetectionStarted = 0;
    bool mAlternativeHTTPS_RouteFound = false;
    std::int32_t mRetryCount = 0;
    bool mConnectedOnce = false;
    // The step that started the attempt's newest tunnel (EstablishHTTPS_Tunnel
    // or EstablishHTTP_Tunnel), so that the end of the pair is judged by its
    // tunnel whichever of the two reports last; Idle before any tunnel.
    ConnectState mTunnelStep = Idle;
  };

  // The addresses and the proxy of the attempt of the newest transition.
  struct ConnectionProperties {
    Url_w_SSH_Auth mSSH_ServerUrl;
    Url mHTTP_GatewayUrl;
    Url mHTTPS_GatewayUrl;
    Url mTunnelUrl;
    ProxyProperty mProxy;
  };

  // One entry of the transition history.
  struct StateLog {
    // The given fields, a default route not attached, the time now.
    StateLog(hx::ErrorID error, ConnectState state, int id);

    ConnectState mState;
    std::int32_t mId;
    hx::ErrorID mError;
    std::int64_t mTimeMs;
    Route mRoute;
    bool mRouteValid = false;
  };
  using History = std::deque<StateLog>;

  virtual ~SSH_NetworkHistory();

  // A derived class with set overloads of its own brings set(const
  // ConnectionProperties&) in with a using-declaration.
  void updateLastConnectionProperties(const SmartPtr<ConnectionArgsAndState>& attempt);
  static ConnectionProperties createConnectionPropertiesFrom(const ConnectionArgsAndState& attempt);
  void set(const ConnectionProperties& properties);
  ConnectionProperties lastConnectionProperties() const;

  // The server URL without credentials, the proxy, and HTTP_POST when a
  // tunnel was started (the tunnel URL has a server), else DIRECT_SSL.
  static Route createRouteFrom(const ConnectionArgsAndState& attempt);

  // Appends an entry with the next step id; beyond 30 the oldest goes.
  void logTransition(hx::ErrorID error, ConnectState state);
  // Attaches the attempt's route to the newest entry.
  void logRoute(const SmartPtr<ConnectionArgsAndState>& attempt);
  // One LogProfile entry: "SSH_Network::dumpTransitionHistory", then the
  // lines below one indentation level deeper.
  void dumpTransitionHistory() const;
  // A line per entry not written completely before: "step: <state>, id:
  // <id>, duration: <ms> ms, result: <error of the next entry>" and, when the
  // next entry has a route, ", last used route: <route>". The newest entry
  // has no next one: only its part up to the id is written, without a line
  // end, and again at the next dump.
  void dumpTransitionHistory(std::ostream& out) const;
  // The entry after `position`, or StateLog(NoError, -1, -1) at the end.
  static StateLog getFollowerOrUNDEFINED(History::const_iterator position, const History& history);

  // Removes every entry; the step ids go on where they were.
  void resetTransitionHistory();
  // Appends copies of the entries to `out`, oldest first.
  void getStateHistory(History& out) const;
  bool logContainsState(ConnectState state) const;
  // The oldest entry with that state, or historyEnd().
  History::const_iterator findFirstOf(ConnectState state) const;
  History::const_iterator historyEnd() const { return mHistory.end(); }

protected:
  ConnectionProperties mLastConnectionProperties;
  History mHistory;
  std::int32_t mNextStepId = 0;
  // The id of the newest entry whose line was written completely.
  mutable std::int32_t mLastDumpedStepId = -1;
};

// The printed name ("Idle", " TryEtablishHTTP_Tunnel" with its blank), or
// "unknown ConnectState id (<n>)".
std::ostream& operator<<(std::ostream& os, SSH_NetworkHistory::ConnectState state);
// One word by printed name; " TryEtablishHTTP_Tunnel" is never read.
std::istream& operator>>(std::istream& is, SSH_NetworkHistory::ConnectState& state);

}  // namespace sl
