#include "presentation/NameResolution.h"

#include "presentation/ObjectRepository.h"
#include "presentation/RPC_Server.h"
#include "log/FullLog.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"
#include "unix/SystemCalls.h"

#include <cctype>
#include <cstdio>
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
  recipe.method("OnMissingDestinationResponse", METHOD_RESPONSE, &NameResolution::OnMissingDestinationResponse);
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
      }
      d->mPeerRegistration = result;
      d->mRootPath = isRoot ? name : std::string();
      nowGranted = d->isGranted();
    }
  }
  const bool announce = d && mIsRootServer && !wasGranted && nowGranted;
  if (announce) sendRegistrationEvent(channel, true);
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

void NameResolution::OnChangedChannel(const Description& description)
{
  int channel = -2;
  bool granted = false;
  {
    ReadLock hold(*this);
    channel = description->mChannel;
    granted = description->isGranted();
  }
  mChannelChangedSignal(channel, granted);
}

void NameResolution::OnRemovingChannel(int channel)
{
  Description d;
  {
    WriteLock hold(*this);
    auto byId = mChannelsById.find(channel);
    if (byId == mChannelsById.end()) return;
    d = byId->second;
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
  const std::string address = getRootRpcServerNetworkAddress();
  return address.empty() ? address : AddressLabel::GetFirstPathSegment(AddressLabel::FlipPath(address));
}

std::string NameResolution::retrievePath2NearestRootNode(const std::string&) const
{
  return getRootRpcServerNetworkAddress();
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
  // The object learns that its peer is gone: a home object loses a
  // subscriber, a client that subscribed by itself loses its home.
  if ((info->mAttributes & (METHOD_EVENT | METHOD_RESPONSE)) != 0) {
    target->onSubscriberDisconnecting(SerializationContext::GetSerializationContext().GetCurrentChannel(),
                                      hx::sl_UnknownObject, true, false);
  } else if ((info->mAttributes & METHOD_REQUEST) != 0 && (target->getSubscribtionState() & ROOT) != 0) {
    target->onObjectHomeDisconnecting(hx::sl_UnknownObject, false, true);
  }
}

}  // namespace sl
