#include "presentation/NameResolution.h"

#include "presentation/ObjectRepository.h"
#include "presentation/RPC_Server.h"
#include "presentation/WeakReferenceData.h"
#include "log/FullLog.h"
#include "time/DateTime.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"
#include "unix/SystemCalls.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace sl {

namespace {
hx::threading::CreateLockableType<std::map<std::string, long>>& nameGenerator()
{
  // Never destroyed: objects may be named while statics are torn down.
  static auto* generator = new hx::threading::CreateLockableType<std::map<std::string, long>>();
  return *generator;
}

using ReadLock = hx::threading::ReadHold;
using WriteLock = hx::threading::WriteHold;

const char* const kNameResolutionSource = "libs/serialization/src/presentation/NameResolution";

// The number of "/" in a path, counting no further than `limit`.
std::uint32_t segmentsUpTo(const std::string& path, std::uint32_t limit)
{
  std::uint32_t count = 0;
  for (char c : path)
    if (c == '/' && ++count >= limit) return count;
  return count;
}

bool atSegmentStart(const std::string& text, std::size_t at) { return at == 0 || text[at - 1] == '/'; }

// Server addresses are matched as whole segments: "xB/" never stands for "B/".
bool endsWithSegments(const std::string& text, const std::string& tail)
{
  if (tail.empty() || text.size() < tail.size()) return false;
  const std::size_t at = text.size() - tail.size();
  return text.compare(at, tail.size(), tail) == 0 && atSegmentStart(text, at);
}

std::size_t findSegments(const std::string& text, const std::string& part)
{
  if (part.empty()) return std::string::npos;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    if (atSegmentStart(text, at)) return at;
  return std::string::npos;
}

bool beginsWith(const std::string& text, const std::string& start)
{
  return !start.empty() && text.compare(0, start.size(), start) == 0;
}
}  // namespace

hx::threading::CreateLockableType<std::map<std::string, long>>& NameResolution::mNameGenerator = nameGenerator();
const std::string NameResolution::cNameResolutionDefaultName = "NameResolution";
const std::string NameResolution::cDefaultServerName = "DefaultRpcServerName";

std::string NameResolution::getNewObjName(const std::string& prefix)
{
  static const long gProcessId = static_cast<long>(::getpid());
  long counter = 0;
  {
    auto& generator = nameGenerator();
    std::lock_guard<hx::threading::CreateLockableType<std::map<std::string, long>>> hold(generator);
    counter = generator[prefix]++;
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%lx_%lx", prefix.c_str(), static_cast<unsigned long>(gProcessId),
                static_cast<unsigned long>(counter));
  return buffer;
}

std::string NameResolution::createHostName()
{
  std::string host = hx::platform::systemCalls().hostName();
  for (char& c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127) c = '_';
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s_%lx", host.c_str(), static_cast<unsigned long>(::getpid()));
  return buffer;
}

std::string NameResolution::getHostName()
{
  static const std::string gName = createHostName();
  return gName;
}

// ---- construction --------------------------------------------------------------

NameResolution::NameResolution() : IExternizable(cNameResolutionDefaultName) { DefaultInit(false, getHostName(), false); }

NameResolution::NameResolution(bool isRoot, bool noRouteForwarding) : IExternizable(cNameResolutionDefaultName)
{
  DefaultInit(isRoot, getHostName(), noRouteForwarding);
}

NameResolution::NameResolution(bool isRoot, const std::string& name, bool noRouteForwarding)
    : IExternizable(cNameResolutionDefaultName)
{
  DefaultInit(isRoot, name, noRouteForwarding);
}

void NameResolution::DefaultInit(bool isRoot, const std::string& name, bool noRouteForwarding)
{
  mEmptyRemovals.assign(1, std::string());
  mEmptyAdditions.assign(1, std::pair<std::string, bool>(std::string(), false));
  mRenameCounter = 0;
  mObjectRepository = nullptr;
  mIsRootServer = isRoot;
  mNoRouteForwarding = noRouteForwarding;
  mName = name.empty() ? cDefaultServerName : name;
  mNetworkAddress = mName + "/";
  subscribeChannelEvents(true);
}

NameResolution::~NameResolution() { disconnect_all(); }

void NameResolution::reflectClass(ClassRecipe<NameResolution>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/presentation/NameResolution";
  recipe.behaviour(IS_SYSTEM);
  recipe.method("OnRegistrationEvent", METHOD_EVENT, &NameResolution::OnRegistrationEvent);
  recipe.method("OnRegistrationResponse", METHOD_RESPONSE, &NameResolution::OnRegistrationResponse);
  recipe.method("OnUpdateRouteEvent", METHOD_EVENT, &NameResolution::OnUpdateRouteEvent);
  recipe.method("SubscribeRequest", METHOD_REQUEST, &NameResolution::SubscribeRequest);
  recipe.method("OnMissingDestinationResponse", METHOD_RESPONSE, &NameResolution::OnMissingDestinationResponse);
  recipe.method("timingRequest", METHOD_REQUEST, &NameResolution::timingRequest);
  recipe.method("onTimingResponse", METHOD_RESPONSE, &NameResolution::onTimingResponse);
  recipe.staticProperty("cNameResolutionDefaultName", const_cast<std::string*>(&cNameResolutionDefaultName));
}

// ---- hooks ---------------------------------------------------------------------

void NameResolution::onRPC_ServerAdded(const SmartPtr<RPC_Server>& server)
{
  {
    WriteLock hold(*this);
    mObjectRepository = server ? &server->getObjectRepository() : nullptr;
  }
  IExternizable::onRPC_ServerAdded(server);
}

void NameResolution::onRPC_ServerRemoving()
{
  IExternizable::onRPC_ServerRemoving();
  WriteLock hold(*this);
  mObjectRepository = nullptr;
}

void NameResolution::onAddedSinkConnector(int channel)
{
  IExternizable::onAddedSinkConnector(channel);
  sendRegistrationEvent(channel, false);
  requestTiming(channel);
}

void NameResolution::onRemovedSinkConnector(int channel)
{
  IExternizable::onRemovedSinkConnector(channel);
  OnRemovingChannel(channel);
}

void NameResolution::sendRegistrationEvent(int channel, bool isRoot)
{
  std::string address;
  {
    ReadLock hold(*this);
    address = mNetworkAddress;
  }
  remoteInvoke(AddressLabel(channel, cNamingFilter), &NameResolution::OnRegistrationEvent, address, isRoot);
}

// ---- registration --------------------------------------------------------------

NameResolution::ByName::iterator NameResolution::FindChannelDescr(const Description& description)
{
  auto range = mChannelsByName.equal_range(description->mPeerName);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second.get() == description.get()) return it;
  return mChannelsByName.end();
}

void NameResolution::OnRegistrationEvent(const std::string& name, bool isRoot)
{
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  hx::ErrorID result = hx::NoError;
  Description d;
  bool wasGranted = false;
  bool nowGranted = false;
  bool changed = false;
  std::vector<std::string> removals(1);
  std::string ownAddress;
  {
    WriteLock hold(*this);
    ownAddress = mNetworkAddress;
    auto taken = mChannelsByName.find(name);
    if (taken != mChannelsByName.end() && taken->second->mChannel != channel) {
      result = hx::sl_RpcServerNameAlreadyInUse;
    } else {
      auto byId = mChannelsById.find(channel);
      if (byId != mChannelsById.end()) {
        d = byId->second;
        wasGranted = d->isGranted();
        if (d->mPeerName != name || d->mPeerIsRoot != isRoot) {
          if (d->mPeerIsRoot) removals[0] = d->mPeerName;
          changed = true;
          auto entry = FindChannelDescr(d);
          if (entry != mChannelsByName.end()) mChannelsByName.erase(entry);
          d->mPeerName = name;
          d->mPeerIsRoot = isRoot;
          mChannelsByName.emplace(name, d);
        }
      } else {
        d = Description(new ChannelDescription());
        d->mPeerName = name;
        d->mPeerIsRoot = isRoot;
        d->mChannel = channel;
        mChannelsById.emplace(channel, d);
        mChannelsByName.emplace(name, d);
        changed = true;
      }
      d->mPeerRegistration = result;
      d->mRootPath = isRoot ? name : std::string();
      nowGranted = d->isGranted();
    }
  }
  const bool announce = d && mIsRootServer && !wasGranted && nowGranted;
  if (announce) sendRegistrationEvent(channel, true);
  // A root appeared next to an ordinary server: the servers below learn it.
  if (d && !mNoRouteForwarding && changed && isRoot && !mIsRootServer) {
    std::unique_ptr<AddressLabel> label;
    {
      ReadLock hold(*this);
      label = std::make_unique<AddressLabel>(mSynchronizedChannels, AddressLabel::EXCLUDE_SENDER, 0u);
    }
    label->filterChannels(cNamingFilter);
    sendRouteUpdate(*label, removals, {{name, true}});
  }
  remoteInvoke(AddressLabel(channel, cNamingFilter), &NameResolution::OnRegistrationResponse, name, result);
  // A root server announces itself once more when this registration is the
  // step that grants the channel.
  if (announce) sendRegistrationEvent(channel, true);
  if (d && result == hx::NoError) OnChangedChannel(d);
}

void NameResolution::OnRegistrationResponse(const std::string& name, hx::ErrorID result)
{
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  Description d;
  bool wasGranted = false;
  bool rename = false;
  {
    WriteLock hold(*this);
    if (name != mNetworkAddress) return;
    auto byId = mChannelsById.find(channel);
    if (byId != mChannelsById.end()) {
      d = byId->second;
    } else {
      d = Description(new ChannelDescription());
      d->mChannel = channel;
      mChannelsById.emplace(channel, d);
      mChannelsByName.emplace(std::string(), d);
    }
    wasGranted = d->isGranted();
    d->mOwnRegistration = result;
    if (!mIsRootServer && result != hx::NoError) {
      mRenameCounter += static_cast<std::uint32_t>(hx::time::time_qs() % 255);
      char counter[16];
      std::snprintf(counter, sizeof counter, "%x", mRenameCounter);
      mNetworkAddress = mName + "_" + counter + "/";
      rename = true;
    }
  }
  if (mIsRootServer) {
    if (!wasGranted && d->isGranted()) sendRegistrationEvent(channel, true);
    return;
  }
  if (result == hx::NoError) {
    OnChangedChannel(d);
  } else if (rename) {
    sendRegistrationEvent(-1, false);
  }
}

int NameResolution::currentChannel() const { return SerializationContext::GetSerializationContext().GetCurrentChannel(); }

void NameResolution::sendRouteUpdate(const AddressLabel& label, const std::vector<std::string>& removed,
                                     const std::vector<std::pair<std::string, bool>>& added)
{
  const hx::StatBitArray* set = label.GetMultiCastAddress();
  if (label.getDestination() < 0 && (set == nullptr || set->sumSetPositions() == 0)) return;
  remoteInvoke(label, &NameResolution::OnUpdateRouteEvent, removed, added);
}

void NameResolution::OnChangedChannel(const Description& d)
{
  int channel = -2;
  bool granted = false;
  if (!mIsRootServer) {
    std::vector<std::pair<std::string, bool>> routes;
    {
      WriteLock hold(*this);
      const Description keep = mDefaultRoot;
      channel = d->mChannel;
      if (channel >= 0) {
        const int width = std::max(channel + 1, std::max(mSynchronizedChannels.width(), 1));
        if (width > mSynchronizedChannels.width() || mSynchronizedChannels.height() < 1)
          mSynchronizedChannels.Resize(hx::Point(width, 1));
      }
      const bool synchronized = channel >= 0 && mSynchronizedChannels.test(static_cast<unsigned>(channel), 0);
      if (d->isGranted()) {
        d->UpdateShortestRootPath();
        if (!synchronized && d->mRootPath.empty()) {
          // A neighbour through which no root is reached hangs below: it
          // gets every route to a root this server knows.
          for (const auto& entry : mChannelsById) {
            const Description& e = entry.second;
            if (!e->mRootPath.empty()) routes.emplace_back(e->mRootPath, true);
            for (const auto& route : e->mRoutes) {
              if (!route.second) continue;
              const std::string path = e->mPeerName + route.first;
              if (path != e->mRootPath) routes.emplace_back(path, true);
            }
          }
          if (channel >= 0) mSynchronizedChannels.Set(static_cast<unsigned>(channel), 0u);
        }
        if (d.get() == mDefaultRoot.get()) {
          UpdateShortestRootPath();
        } else if (!d->mRootPath.empty() &&
                   (!mDefaultRoot ||
                    segmentsUpTo(d->mRootPath, ~0u) < segmentsUpTo(mDefaultRoot->mRootPath, ~0u))) {
          setDefaultRootPath(d);
        }
      } else {
        if (synchronized) mSynchronizedChannels.Reset(static_cast<unsigned>(channel), 0u);
        if (d.get() == mDefaultRoot.get()) {
          setDefaultRootPath(Description());
          UpdateShortestRootPath();
        }
      }
      granted = d->isGranted();
    }
    if (!mNoRouteForwarding && !routes.empty())
      sendRouteUpdate(AddressLabel(channel, cNamingFilter), std::vector<std::string>(routes.size()), routes);
  } else {
    ReadLock hold(*this);
    channel = d->mChannel;
    granted = d->isGranted();
  }
  mChannelChangedSignal(channel, granted);
}

void NameResolution::OnUpdateRouteEvent(const std::vector<std::string>& removed,
                                        const std::vector<std::pair<std::string, bool>>& added)
{
  const int channel = currentChannel();
  WriteLock hold(*this);
  const Description d = getChannelDescr(channel);
  if (!d) {
    if (hx::FullLog::isLevelEnabled(hx::LogError))
      hx::FullLog(hx::LogError, kNameResolutionSource, 713).stream()
          << "received an OnUpdateRouteEvent for unsynchronized channel " << channel;
    return;
  }
  // The two lists travel side by side; lists of different length are not
  // of this protocol and change nothing.
  if (removed.size() != added.size()) {
    if (hx::FullLog::isLevelEnabled(hx::LogError))
      hx::FullLog(hx::LogError, kNameResolutionSource, 714).stream()
          << "received an OnUpdateRouteEvent with " << removed.size() << " removals and " << added.size()
          << " additions on channel " << channel;
    return;
  }
  const bool hadRootPath = !d->mRootPath.empty();
  std::vector<std::string> relayRemoved;
  std::vector<std::pair<std::string, bool>> relayAdded;
  for (std::size_t i = removed.size(); i-- > 0;) {
    const std::string& prefix = removed[i];
    const std::pair<std::string, bool>& addition = added[i];
    if (prefix.empty()) {
      d->mRoutes.emplace(addition.first, addition.second);
    } else if (addition.first.empty()) {
      const auto range = d->SelectRoutes(prefix);
      d->mRoutes.erase(range.first, range.second);
    } else {
      const auto range = d->SelectRoutes(prefix);
      std::vector<std::string> keys;
      for (auto it = range.first; it != range.second; ++it) keys.push_back(it->first);
      d->mRoutes.erase(range.first, range.second);
      for (const std::string& key : keys) d->mRoutes.emplace(addition.first + key.substr(prefix.size()), addition.second);
    }
    if (!addition.first.empty() && addition.second) {
      relayAdded.emplace_back(d->mPeerName + addition.first, true);
    } else {
      relayAdded.emplace_back(std::string(), false);
    }
    relayRemoved.push_back(prefix.empty() ? std::string() : d->mPeerName + prefix);
  }
  OnChangedChannel(d);
  if (!mNoRouteForwarding && !mIsRootServer && (hadRootPath || !d->mRootPath.empty())) {
    AddressLabel label(mSynchronizedChannels, AddressLabel::EXCLUDE_SENDER, 0u);
    label.filterChannels(cNamingFilter);
    sendRouteUpdate(label, relayRemoved, relayAdded);
  }
}

void NameResolution::OnRemovingChannel(int channel)
{
  std::vector<std::string> removal;
  StatBitArrayContext scope(64);
  hx::StatBitArray& destination = *scope.array();
  {
    WriteLock hold(*this);
    if (channel >= 0) {
      if (channel + 1 > mSynchronizedChannels.width() || mSynchronizedChannels.height() < 1)
        mSynchronizedChannels.Resize(hx::Point(std::max(channel + 1, mSynchronizedChannels.width()), 1));
      mSynchronizedChannels.Reset(static_cast<unsigned>(channel), 0u);
    }
    auto byId = mChannelsById.find(channel);
    if (byId != mChannelsById.end()) {
      const Description d = byId->second;
      if (!mNoRouteForwarding && !d->mRootPath.empty()) {
        removal.push_back(d->mPeerName);
        destination = mSynchronizedChannels.bits();
      }
      auto entry = FindChannelDescr(d);
      if (entry != mChannelsByName.end()) mChannelsByName.erase(entry);
      mChannelsById.erase(byId);
      d->mOwnRegistration = hx::sl_ConnectionClosed;
      d->mPeerRegistration = hx::sl_ConnectionClosed;
      d->mPeerName.clear();
      d->mRootPath.clear();
      d->mPeerIsRoot = false;
      d->mChannel = -2;
      d->mTimeOffsetMs = 0;
      d->mPingMs = 0;
    }
  }
  if (!removal.empty()) {
    AddressLabel label(destination, cNamingFilter);
    sendRouteUpdate(label, removal, mEmptyAdditions);
  }
  if (!mIsRootServer) UpdateShortestRootPath();
}

void NameResolution::UpdateShortestRootPath()
{
  if (mIsRootServer) return;
  WriteLock hold(*this);
  std::uint32_t best = ~0u;
  if (mDefaultRoot) {
    if (mDefaultRoot->mRootPath.empty()) {
      setDefaultRootPath(Description());
    } else {
      best = segmentsUpTo(mDefaultRoot->mRootPath, ~0u);
      if (best == 1) return;
    }
  }
  for (const auto& entry : mChannelsById) {
    const Description& d = entry.second;
    if (d->mRootPath.empty()) continue;
    const std::uint32_t count = segmentsUpTo(d->mRootPath, best);
    if (count < best) {
      setDefaultRootPath(d);
      best = count;
    }
  }
}

void NameResolution::setDefaultRootPath(const Description& description)
{
  {
    WriteLock hold(*this);
    if (description.get() == mDefaultRoot.get()) return;
    mDefaultRoot = description;
  }
  mRootChangedSignal(this);
}

// ---- channel descriptions ----------------------------------------------------

std::pair<NameResolution::ChannelDescription::Routes::iterator, NameResolution::ChannelDescription::Routes::iterator>
NameResolution::ChannelDescription::SelectRoutes(const std::string& prefix)
{
  return {mRoutes.lower_bound(prefix), mRoutes.upper_bound(prefix + "~")};
}

void NameResolution::ChannelDescription::UpdateShortestRootPath()
{
  mRootPath.clear();
  if (mPeerIsRoot) mRootPath = mPeerName;
  std::uint32_t best = ~0u;
  for (const auto& route : mRoutes) {
    if (!route.second) continue;
    const std::uint32_t count = segmentsUpTo(route.first, best);
    if (count < best) {
      mRootPath = mPeerName + route.first;
      best = count;
    }
  }
}

std::string NameResolution::ChannelDescription::retrievePath2NearestRootNode(const std::string& path) const
{
  const std::size_t at = findSegments(mRootPath, path);
  return at == std::string::npos ? std::string() : mRootPath.substr(at + path.size());
}

std::pair<std::string, bool> NameResolution::ChannelDescription::RetrieveConnectionTo(const std::string& target,
                                                                                     bool rootsOnly) const
{
  if (endsWithSegments(mRootPath, target)) return {mRootPath, true};
  if (!rootsOnly || mPeerIsRoot) {
    if (mPeerName == target) return {mPeerName, mPeerIsRoot};
  }
  // Routes are kept relative to the neighbour; the way from here leads
  // through it.
  for (const auto& route : mRoutes) {
    if (rootsOnly && !route.second) continue;
    if (endsWithSegments(route.first, target)) return {mPeerName + route.first, route.second};
  }
  return {std::string(), false};
}

// ---- queries -------------------------------------------------------------------

std::string NameResolution::getNetworkAddress() const
{
  ReadLock hold(*this);
  return mNetworkAddress;
}

NameResolution::Description NameResolution::getChannelDescr(int channel) const
{
  auto it = mChannelsById.find(channel);
  return it != mChannelsById.end() ? it->second : Description();
}

bool NameResolution::isChannelGranted(int channel) const
{
  ReadLock hold(*this);
  const Description d = getChannelDescr(channel);
  return d && d->isGranted();
}

std::string NameResolution::ResolveChannel(int channel) const
{
  ReadLock hold(*this);
  const Description d = getChannelDescr(channel);
  return d && d->isGranted() ? d->mPeerName : std::string();
}

int NameResolution::ResolveChannel(const std::string& path) const
{
  const std::string segment = AddressLabel::GetFirstPathSegment(path);
  ReadLock hold(*this);
  if (segment.empty() || segment == mNetworkAddress) return -3;
  auto range = mChannelsByName.equal_range(segment);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second->mPeerRegistration == hx::NoError) return it->second->mChannel;
  return -2;
}

std::string NameResolution::getRootRpcServerNetworkAddress() const
{
  ReadLock hold(*this);
  return mDefaultRoot ? mDefaultRoot->mRootPath : std::string();
}

std::string NameResolution::getRootRpcServerName() const
{
  ReadLock hold(*this);
  if (!mDefaultRoot) return std::string();
  if (mDefaultRoot->mRoutes.empty()) return mDefaultRoot->mRootPath;
  return mDefaultRoot->mRoutes.begin()->first;
}

std::string NameResolution::retrievePath2NearestRootNode(const std::string& path) const
{
  ReadLock hold(*this);
  std::string best;
  std::uint32_t bestCount = ~0u;
  for (const auto& entry : mChannelsByName) {
    const std::string answer = entry.second->retrievePath2NearestRootNode(path);
    if (answer.empty()) continue;
    const std::uint32_t count = segmentsUpTo(answer, ~0u);
    if (best.empty() || count < bestCount) {
      best = answer;
      bestCount = count;
    }
  }
  return best;
}

int NameResolution::getNeighborTimeOffsetMs(int channel) const
{
  ReadLock hold(*this);
  const Description d = getChannelDescr(channel);
  return d ? d->mTimeOffsetMs : 0;
}

int NameResolution::getNeighborPingMs(int channel) const
{
  ReadLock hold(*this);
  const Description d = getChannelDescr(channel);
  return d ? d->mPingMs : 0;
}

std::int64_t NameResolution::msFromISO8601(const std::string& text)
{
  bool ok = false;
  const hx::time::DateTime time = hx::time::DateTime::FromISO8601(text, ok, false);
  return time.seconds() * 1000 + static_cast<std::int64_t>(time.milliseconds());
}

// ---- timing --------------------------------------------------------------------

void NameResolution::requestTiming(int channel)
{
  const std::vector<std::string> stamps{hx::time::DateTime::Current().ToISO8601_w_MS(true)};
  remoteInvoke(AddressLabel(channel, cNamingFilter), &NameResolution::timingRequest, stamps);
}

void NameResolution::timingRequest(const std::vector<std::string>& stamps)
{
  std::vector<std::string> answer = stamps;
  answer.push_back(hx::time::DateTime::Current().ToISO8601_w_MS(true));
  remoteInvoke(AddressLabel(currentChannel(), cNamingFilter), &NameResolution::onTimingResponse, answer);
}

void NameResolution::onTimingResponse(const std::vector<std::string>& stamps)
{
  const int channel = currentChannel();
  WriteLock hold(*this);
  const Description d = getChannelDescr(channel);
  if (!d) return;
  if (stamps.empty()) {
    if (hx::FullLog::isLevelEnabled(hx::LogError))
      hx::FullLog(hx::LogError, kNameResolutionSource, 1100).stream() << "received an onTimingResponse without stamps on channel "
                                                        << channel;
    return;
  }
  const std::int64_t t0 = msFromISO8601(stamps.front());
  const std::int64_t t1 = msFromISO8601(stamps.back());
  const hx::time::DateTime current = hx::time::DateTime::Current();
  const std::int64_t now = current.seconds() * 1000 + static_cast<std::int64_t>(current.milliseconds());
  // The neighbour read its clock at about the middle of the round trip.
  const std::uint64_t middle = (static_cast<std::uint64_t>(now) + static_cast<std::uint64_t>(t0)) >> 1;
  d->mTimeOffsetMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(middle - static_cast<std::uint64_t>(t1)));
  d->mPingMs = static_cast<std::int32_t>(static_cast<std::uint32_t>(now - t0));
}

// ---- resolution ----------------------------------------------------------------

std::string NameResolution::ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                                 const SmartPtr<presentation::WeakReferenceData>& reference) const
{
  if (!reference) {
    if (behaviour != nullptr) *behaviour = IS_UNKNOWN;
    return std::string();
  }
  return ResolveWeakReference(behaviour, *reference);
}

std::string NameResolution::ResolveWeakReference(BehaviourTraitsConstants* behaviour,
                                                 const presentation::WeakReferenceData& reference) const
{
  auto answer = [&](BehaviourTraitsConstants role, std::string text) {
    if (behaviour != nullptr) *behaviour = role;
    return text;
  };
  std::string directory;
  std::string name;
  AddressLabel::SplitPath(directory, name, reference.mResourcePath);
  ReadLock hold(*this);
  const std::string& own = mNetworkAddress;
  if (directory.empty() || endsWithSegments(directory, own)) return answer(IS_SERVER, name);
  if (mIsRootServer && beginsWith(directory, own))
    return answer(IS_CLIENT, AddressLabel::CutPrefixPathSegment(directory) + name);
  const std::size_t at = findSegments(directory, own);
  if (at != std::string::npos) return answer(IS_CLIENT, directory.substr(at + own.size()) + name);
  const std::size_t firstEnd = directory.find_first_not_of('/');
  if (firstEnd == std::string::npos) return answer(IS_UNKNOWN, name);
  const std::size_t slash = directory.find('/', firstEnd);
  const std::string first = directory.substr(firstEnd, slash - firstEnd) + "/";
  std::string path;
  BehaviourTraitsConstants role = IS_UNKNOWN;
  for (const auto& entry : mChannelsByName) {
    const std::pair<std::string, bool> way = entry.second->RetrieveConnectionTo(first, false);
    if (!way.first.empty()) {
      path = way.first;
      role = IS_CLIENT;
      break;
    }
  }
  const std::size_t restStart = directory.find_first_not_of('/', slash);
  if (restStart != std::string::npos) {
    std::string rest = directory.substr(restStart);
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    path += rest + "/";
  }
  return answer(role, AddressLabel::NormalizePath(path, first) + name);
}

std::string NameResolution::FindRootNode(const std::string& server) const
{
  ReadLock hold(*this);
  for (const auto& entry : mChannelsByName) {
    const std::pair<std::string, bool> way = entry.second->RetrieveConnectionTo(server, true);
    if (!way.first.empty()) return way.first;
  }
  return std::string();
}

int NameResolution::subscribe(int channel, const IExternizable* object, const LifeCycleCfg& settings)
{
  if (channel < 0 || object == nullptr) return channel;
  const TypeInfo* record = object->getTypeInfo();
  remoteInvoke(AddressLabel(channel, cNamingFilter), &NameResolution::SubscribeRequest,
               std::string(record != nullptr ? record->GetXmlName_c_str() : ""), object->getUrpPath(),
               settings.mShutDownDelayAfterClientDisconnectMs, settings.mReTryConnectDelay,
               object->hasOrIsClientRootSubscriber());
  return channel;
}

int NameResolution::subscribe(const IExternizable* object, const LifeCycleCfg& settings)
{
  if (object == nullptr) return -2;
  return subscribe(ResolveChannel(object->getUrpPath()), object, settings);
}

void NameResolution::SubscribeRequest(const std::string& type, const std::string& path, unsigned int shutDownDelayMs,
                                      unsigned int retryDelayMs, bool clientRoot)
{
  const int from = currentChannel();
  std::string local;
  {
    ReadLock hold(*this);
    local = AddressLabel::CutPrefixPathSegment(mNetworkAddress, path);
  }
  const int next = ResolveChannel(local);
  hx::ErrorID result = hx::NoError;
  IExternizable* object = nullptr;
  hx::smart_ptr::HoldAlive hold;
  if (next == from) {
    // The path leads back to the requester.
    result = hx::sl_ChannelResolveConflict;
  } else {
    SmartPtr<RPC_Server> server;
    {
      ReadLock lock(*this);
      server = mRpcServer;
    }
    RPC_Server::AccessRpcServerContext access(server);
    if (!access.granted()) {
      result = hx::sl_ServerNotFound;
    } else {
      LifeCycleCfg settings;
      settings.mShutDownDelayAfterClientDisconnectMs = shutDownDelayMs;
      settings.mReTryConnectDelay = retryDelayMs;
      const auto made = server->createRawPtr(hold, local, type, next != -3 ? IS_PROXY : IS_SERVER, true, settings);
      result = made.first;
      object = made.second;
    }
  }
  if (result != hx::NoError) {
    AddressLabel label(from, cNamingFilter);
    label.mPath = local;
    remoteInvoke(label, &IExternizable::OnSubscribeResponse, result);
    return;
  }
  if (object == nullptr || handOverTo(*object)) return;
  object->SubscribeRequest(clientRoot);
}

bool NameResolution::handOverTo(const IExternizable& object)
{
  if (object.ownerThread() == nullptr || object.isCurrentThread()) return false;
  CallRecord& call = CallStack::GetCurrentCall();
  call.second.mError = hx::hx_AsyncExec;
  call.second.mThread = object.ownerThread();
  return true;
}

// ---- missing destinations ------------------------------------------------------

std::string NameResolution::destinationOf(const std::string& path) const
{
  if (!mRpcServer) return path;
  ReadLock hold(*this);
  return AddressLabel::MergePath(mNetworkAddress, path);
}

void NameResolution::sendMissingDestination(const std::string& path, const std::string& typePath,
                                            const std::string& method, hx::ErrorID reason)
{
  const int channel = SerializationContext::GetSerializationContext().GetCurrentChannel();
  remoteInvoke(AddressLabel(channel, cNamingFilter), &NameResolution::OnMissingDestinationResponse, path, typePath,
               method, reason);
}

void NameResolution::HandleMissingObject(const std::string& path, const std::string& method)
{
  std::string prefix;
  std::string base;
  std::string appendix;
  const unsigned int kind = splitFooType(prefix, base, appendix, method);
  if (kind == METHOD_EVENT || kind == METHOD_RESPONSE || kind == METHOD_BROADCAST || method == "Copy" ||
      method == "OnUnsubscribeEvent")
    return;
  sendMissingDestination(destinationOf(path), std::string(), method, hx::sl_UnknownObject);
}

void NameResolution::HandleMethodInvokeError(const std::string& path, const std::string& method, hx::ErrorID error)
{
  sendMissingDestination(destinationOf(path), std::string(), method, error);
}

void NameResolution::HandleMissingType(const std::string& typePath, const std::string& method)
{
  sendMissingDestination(std::string(), typePath, method, hx::sl_UnknownType);
}

void NameResolution::OnMissingDestinationResponse(const std::string& path, const std::string&,
                                                  const std::string& method, hx::ErrorID reason)
{
  switch (reason) {
  case hx::sl_UnknownType:
  case hx::sl_UnknownServerType:
  case hx::sl_UnknownProxyType:
  case hx::sl_UnknownMethod:
  case hx::sl_ObjectIsFinishing:
  case hx::sl_WrongType:
    return;
  case hx::sl_UnknownObject:
    break;
  default:
    HX_LOG(hx::LogError) << "received unknown error id: " << reason;
    return;
  }
  std::string local;
  {
    ReadLock hold(*this);
    local = AddressLabel::CutPrefixPathSegment(mNetworkAddress, path);
  }
  hx::smart_ptr::HoldAlive object;
  IExternizable* target = nullptr;
  {
    ReadLock hold(*this);
    if (mObjectRepository != nullptr) target = mObjectRepository->getIExternizableInstance(object, local);
  }
  if (target == nullptr) return;
  const TypeInfo* record = target->getTypeInfo();
  const MethodInfo* info = record != nullptr ? record->GetMethod(method) : nullptr;
  if (info == nullptr) return;
  const bool lostSubscriber = (info->mAttributes & (METHOD_EVENT | METHOD_RESPONSE)) != 0;
  const bool lostHome = !lostSubscriber && (info->mAttributes & METHOD_REQUEST) != 0 &&
                        (target->getSubscribtionState() & ROOT) != 0;
  if (!lostSubscriber && !lostHome) return;
  // The whole answer runs again on the object's thread and finds the
  // object there once more.
  if (handOverTo(*target)) return;
  // The object learns that its peer is gone: a home object loses a
  // subscriber, a client that subscribed by itself loses its home.
  if (lostSubscriber) {
    target->onSubscriberDisconnecting(SerializationContext::GetSerializationContext().GetCurrentChannel(),
                                      hx::sl_UnknownObject, true, false);
  } else {
    target->onObjectHomeDisconnecting(hx::sl_UnknownObject, false, true);
  }
}

}  // namespace sl
