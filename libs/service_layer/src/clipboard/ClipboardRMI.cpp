#include "clipboard/ClipboardRMI.h"
#include "presentation/CallingChannel.h"

#include "delegate/HoldAlive.h"
#include "log/FullLog.h"
#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "threading/ReaderWriterHolds.h"
#include "time/Clock.h"

#include <cstdio>
#include <vector>

namespace service {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

const char* const ClipboardRMI::cSystemClipboardName = "SystemClipboard";
const char* const ClipboardRMI::cDragAndDropClipboardName = "DragAndDropClipboard";

namespace {

// The class constants travel as static properties of the record.
std::string gSystemClipboardName = ClipboardRMI::cSystemClipboardName;
std::string gDragAndDropClipboardName = ClipboardRMI::cDragAndDropClipboardName;


}  // namespace

ClipboardRMI::ClipboardRMI() = default;

ClipboardRMI::ClipboardRMI(const std::string& path) : sl::IExternizable(path) { verifyIfNeedClipboardOwnership(); }

ClipboardRMI::~ClipboardRMI() { disconnect_all(); }

void ClipboardRMI::reflectClass(sl::ClassRecipe<ClipboardRMI>& recipe)
{
  recipe.behaviour(sl::IS_INTERFACE);
  recipe.method("getDataAsyncRequest", sl::METHOD_REQUEST, &ClipboardRMI::getDataAsyncRequest);
  recipe.method("setDataByReferenceRequest", sl::METHOD_REQUEST, &ClipboardRMI::setDataByReferenceRequest);
  recipe.method("setDataByValueRequest", sl::METHOD_REQUEST, &ClipboardRMI::setDataByValueRequest);
  recipe.method("clearAsyncRequest", sl::METHOD_REQUEST, &ClipboardRMI::clearAsyncRequest);
  recipe.method("createStreamRequest", sl::METHOD_REQUEST, &ClipboardRMI::createStreamRequest);
  recipe.method("renderDataAsyncRequest", sl::METHOD_REQUEST, &ClipboardRMI::renderDataAsyncRequest);
  recipe.method("onDataResponse", sl::METHOD_RESPONSE, &ClipboardRMI::onDataResponse);
  recipe.method("onRenderResponse", sl::METHOD_RESPONSE, &ClipboardRMI::onRenderResponse);
  recipe.method("onResultResponse", sl::METHOD_RESPONSE, &ClipboardRMI::onResultResponse);
  recipe.method("onDataProgressEvent", sl::METHOD_EVENT, &ClipboardRMI::onDataProgressEvent);
  recipe.method("onChangedContentEvent", sl::METHOD_EVENT, &ClipboardRMI::onChangedContentEvent);
  recipe.property("mHostsSystemClipboard", &ClipboardRMI::mHostsSystemClipboard);
  recipe.property("mFormats", &ClipboardRMI::mFormats);
  recipe.property("mRefSource", &ClipboardRMI::mRefSource);
  recipe.property("mProgress", &ClipboardRMI::mProgress);
  recipe.property("mTotal", &ClipboardRMI::mTotal);
  recipe.staticProperty("cSystemClipboardName", &gSystemClipboardName);
  recipe.staticProperty("cDragAndDropClipboardName", &gDragAndDropClipboardName);
  recipe.enumProperty(ClipboardFormats::BITMAP_FORMAT, "BITMAP_FORMAT");
  recipe.enumProperty(ClipboardFormats::FILE_LIST_FORMAT, "FILE_LIST_FORMAT");
  recipe.enumProperty(ClipboardFormats::HTML_FORMAT, "HTML_FORMAT");
  recipe.enumProperty(ClipboardFormats::RICH_TEXT_FORMAT, "RICH_TEXT_FORMAT");
  recipe.enumProperty(ClipboardFormats::TEXT_FORMAT, "TEXT_FORMAT");
  recipe.enumProperty(ClipboardFormats::URL_FORMAT, "URL_FORMAT");
}

void ClipboardRMI::onFinishReflectionSetup(sl::TypeInfo* record)
{
  // The role suffix comes off when the base finishes: every role travels
  // as "UrpClipboard".
  record->SetXmlName("UrpClipboardRMI");
  sl::IExternizable::onFinishReflectionSetup(record);
}

void ClipboardRMI::configure(const std::string& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                             unsigned int autoLifeCycleDelayMs, unsigned int subscribeRetryDelayMs)
{
  sl::IExternizable::configure(path, behaviour, autoLifeCycle, autoLifeCycleDelayMs, subscribeRetryDelayMs);
  verifyIfNeedClipboardOwnership();
}

void ClipboardRMI::verifyIfNeedClipboardOwnership()
{
  std::string location;
  std::string name;
  sl::AddressLabel::SplitPath(location, name, getUrpPath());
  mHostsSystemClipboard = name == cSystemClipboardName;
}

bool ClipboardRMI::hasRole(unsigned bits) const { return (static_cast<unsigned>(getWorkBehaviour()) & bits) != 0; }

// ---- transactions --------------------------------------------------------------------

std::uint32_t ClipboardRMI::translateForeward(std::uint32_t id)
{
  if (id == cNoTransaction) return cNoTransaction;
  WriteHold hold(*this);
  const std::uint32_t used = hasRole(sl::IS_PROXY) ? sl::AddressLabel::CreateTransactionId() : id;
  mRequests[used] = SmartPtr<RequestInfo>(new RequestInfo(sl::callingChannel(), id, hx::time::time_ms()));
  return used;
}

int ClipboardRMI::translateBackward(std::uint32_t id, std::uint32_t& callerId)
{
  WriteHold hold(*this);
  const auto found = mRequests.find(id);
  if (found == mRequests.end()) {
    HX_LOG(hx::LogError) << "received an unregistered  transactionId: " << id;
    callerId = id;
    return cLocalChannel;
  }
  const SmartPtr<RequestInfo> entry = found->second;
  mRequests.erase(found);
  callerId = entry->mCallerId;
  return entry->mChannel;
}

template <class M, class... A>
void ClipboardRMI::forwardRequest(std::uint32_t id, M member, const A&... args)
{
  const std::uint32_t used = translateForeward(id);
  if (hasRole(sl::IS_SERVER)) return;
  remoteInvoke(sl::AddressLabel(), member, used, args...);
}

template <class M, class... A>
void ClipboardRMI::answerResponse(std::uint32_t id, M member, const A&... args)
{
  std::uint32_t callerId = id;
  const int channel = translateBackward(id, callerId);
  if (channel >= 0 && !hasRole(sl::IS_CLIENT)) remoteInvoke(sl::AddressLabel(channel), member, callerId, args...);
}

template <class F>
void ClipboardRMI::notifyListeners(F call)
{
  WriteHold hold(*this);
  const std::vector<IClipboardEvent*> listeners(mEventListeners.begin(), mEventListeners.end());
  for (IClipboardEvent* listener : listeners) {
    // A listener that is being destroyed on another thread waits in its
    // unsubscribe for this pass: it is not called.
    const hx::smart_ptr::HoldAlive keep(listener);
    if (keep.get() != nullptr) call(*listener);
  }
}

// ---- requests ------------------------------------------------------------------------

void ClipboardRMI::getDataAsyncRequest(unsigned int id, const std::string& format)
{
  forwardRequest(id, &ClipboardRMI::getDataAsyncRequest, format);
}

void ClipboardRMI::setDataByReferenceRequest(unsigned int id, const FormatList& formats, unsigned int contentId,
                                             const WeakReference& source)
{
  forwardRequest(id, &ClipboardRMI::setDataByReferenceRequest, formats, contentId, source);
}

void ClipboardRMI::setDataByValueRequest(unsigned int id, const DataList& items)
{
  forwardRequest(id, &ClipboardRMI::setDataByValueRequest, items);
}

void ClipboardRMI::clearAsyncRequest(unsigned int id) { forwardRequest(id, &ClipboardRMI::clearAsyncRequest); }

void ClipboardRMI::createStreamRequest(unsigned int id, const std::string& streamName, const std::string& format,
                                       unsigned int contentId)
{
  forwardRequest(id, &ClipboardRMI::createStreamRequest, streamName, format, contentId);
}

void ClipboardRMI::renderDataAsyncRequest(unsigned int id, const FormatList& formats)
{
  forwardRequest(id, &ClipboardRMI::renderDataAsyncRequest, formats);
}

// ---- responses and events ------------------------------------------------------------

void ClipboardRMI::onResultResponse(unsigned int id, hx::ErrorID result)
{
  std::uint32_t callerId = id;
  const int channel = translateBackward(id, callerId);
  {
    WriteHold hold(*this);
    mLastResult = result;
  }
  if (channel >= 0 && !hasRole(sl::IS_CLIENT))
    remoteInvoke(sl::AddressLabel(channel), &ClipboardRMI::onResultResponse, callerId, result);
  notifyListeners([&](IClipboardEvent& l) { l.onResultResponse(id, result); });
}

void ClipboardRMI::onDataResponse(unsigned int id, const FormatData& data)
{
  answerResponse(id, &ClipboardRMI::onDataResponse, data);
  notifyListeners([&](IClipboardEvent& l) { l.onDataResponse(id, data); });
}

void ClipboardRMI::onRenderResponse(unsigned int id, const SizeList& sizes)
{
  answerResponse(id, &ClipboardRMI::onRenderResponse, sizes);
  notifyListeners([&](IClipboardEvent& l) { l.onRenderResponse(id, sizes); });
}

void ClipboardRMI::onDataProgressEvent(unsigned int done, unsigned int total)
{
  {
    WriteHold hold(*this);
    mProgress = done;
    mTotal = total;
  }
  if (!hasRole(sl::IS_CLIENT)) remoteInvoke(sl::AddressLabel(), &ClipboardRMI::onDataProgressEvent, done, total);
  notifyListeners([&](IClipboardEvent& l) { l.onDataProgressEvent(done, total); });
}

void ClipboardRMI::onChangedContentEvent(const FormatList& formats, unsigned int contentId,
                                         const WeakReference& source)
{
  {
    WriteHold hold(*this);
    mFormats = formats;
    mContentId = contentId;
    mRefSource = source;
  }
  if (!hasRole(sl::IS_CLIENT))
    remoteInvoke(sl::AddressLabel(), &ClipboardRMI::onChangedContentEvent, formats, contentId, source);
  notifyListeners([&](IClipboardEvent& l) { l.onChangedContentEvent(formats, contentId, source); });
}

void ClipboardRMI::onObjectHomeDisconnected(hx::ErrorID error)
{
  sl::IExternizable::onObjectHomeDisconnected(error);
  if (!hasRole(sl::IS_CLIENT)) return;
  std::vector<std::uint32_t> open;
  {
    WriteHold hold(*this);
    for (const auto& entry : mRequests) open.push_back(entry.first);
  }
  for (std::uint32_t id : open) onResultResponse(id, error);
}

// ---- local operations ----------------------------------------------------------------

namespace {
template <class F>
unsigned int startLocal(hx::ErrorID& lastResult, hx::threading::ReaderWriterLockable& lock, F request)
{
  {
    WriteHold hold(lock);
    lastResult = hx::NoError;
  }
  const unsigned int id = sl::AddressLabel::CreateTransactionId();
  // The request runs as one of local code: no calling channel.
  sl::SerializationContext& context = sl::SerializationContext::GetSerializationContext();
  context.PushChannel(ClipboardRMI::cLocalChannel);
  request(id);
  context.PopChannel();
  return id;
}
}  // namespace

unsigned int ClipboardRMI::setClipboardData(const DataList& items)
{
  return startLocal(mLastResult, *this, [&](unsigned int id) { setDataByValueRequest(id, items); });
}

unsigned int ClipboardRMI::setClipboardRef(const FormatList& formats, unsigned int contentId,
                                           const WeakReference& source)
{
  return startLocal(mLastResult, *this,
                    [&](unsigned int id) { setDataByReferenceRequest(id, formats, contentId, source); });
}

unsigned int ClipboardRMI::clearAsync()
{
  return startLocal(mLastResult, *this, [&](unsigned int id) { clearAsyncRequest(id); });
}

unsigned int ClipboardRMI::renderDataAsync(const FormatList& formats)
{
  return startLocal(mLastResult, *this, [&](unsigned int id) { renderDataAsyncRequest(id, formats); });
}

unsigned int ClipboardRMI::getClipboardDataAsync(const std::string& format)
{
  return startLocal(mLastResult, *this, [&](unsigned int id) { getDataAsyncRequest(id, format); });
}

void ClipboardRMI::getClipboardFormats(FormatList& formats, WeakReference& source) const
{
  ReadHold hold(*this);
  formats = mFormats;
  source = mRefSource;
}

std::string ClipboardRMI::createHash(const std::string& format, unsigned int contentId) const
{
  // 256 bytes with the last usable one reserved: at most 254 characters.
  char buffer[256];
  std::snprintf(buffer, sizeof buffer - 1, "%s-$%x@%s", format.c_str(), contentId, getUrpLocation().c_str());
  return buffer;
}

void ClipboardRMI::subscribeClipboardEvents(IClipboardEvent* listener)
{
  if (listener == nullptr) return;
  WriteHold hold(*this);
  mEventListeners.insert(listener);
}

void ClipboardRMI::unsubscribeClipboardEvents(IClipboardEvent* listener)
{
  WriteHold hold(*this);
  mEventListeners.erase(listener);
}

unsigned int ClipboardRMI::contentId() const
{
  ReadHold hold(*this);
  return mContentId;
}

FormatList ClipboardRMI::formats() const
{
  ReadHold hold(*this);
  return mFormats;
}

ClipboardRMI::WeakReference ClipboardRMI::refSource() const
{
  ReadHold hold(*this);
  return mRefSource;
}

std::pair<unsigned int, unsigned int> ClipboardRMI::progress() const
{
  ReadHold hold(*this);
  return {mProgress, mTotal};
}

hx::ErrorID ClipboardRMI::lastResult() const
{
  ReadHold hold(*this);
  return mLastResult;
}

std::size_t ClipboardRMI::openTransactions() const
{
  ReadHold hold(*this);
  return mRequests.size();
}

std::size_t ClipboardRMI::listenerCount() const
{
  ReadHold hold(*this);
  return mEventListeners.size();
}

}  // namespace service
