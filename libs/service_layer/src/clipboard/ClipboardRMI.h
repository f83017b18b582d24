#pragma once
// service::ClipboardRMI: the remotely visible clipboard of the reflected type
// "UrpClipboard". One instance stands for one clipboard at one end of a
// connection: the server role (ClipboardServer) holds the content, the
// client role (ClipboardClient) represents it elsewhere, an instance in
// neither role relays between them. It carries the description of the
// current content (format names, a content id, a weak reference to the
// object holding the bytes), one-way requests that go to its home,
// responses that go back to the asking channel and events that go to every
// subscriber. Each request carries a transaction id; the table of open
// transactions takes every response back to whoever asked, under the id
// the asker gave, also across a relay. Local code follows the object
// through IClipboardEvent listeners.
//
// Thread rule: the object's re-entrant reader/writer lock (write side)
// guards the transaction table and the listener set; a notification pass
// holds it while it calls the listeners, so an unsubscribe waits for a
// running pass and a listener is never called after its unsubscribe
// returned. Listeners may call back into the object.
// Bad input: a response for no open transaction is logged, not passed on,
// and still reaches the listeners; the all-ones id records nothing.
#include "clipboard/ClipboardFormats.h"
#include "delegate/Obj.h"
#include "ErrorID.h"
#include "presentation/IExternizable.h"
#include "presentation/WeakReferenceData.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace service {

class ClipboardRMI : public sl::IExternizable {
  SL_EXTERNIZABLE_CLASS(ClipboardRMI)
  SL_CREATABLE_CLASS(ClipboardRMI)

public:
  using SlBaseClass = sl::IExternizable;
  using WeakReference = SmartPtr<sl::presentation::WeakReferenceData>;

  static const char* const cSystemClipboardName;
  static const char* const cDragAndDropClipboardName;
  static constexpr std::uint32_t cNoTransaction = 0xFFFFFFFFu;
  // The channel recorded for a request of local code.
  static constexpr int cLocalChannel = -2;

  class RequestInfo : public hx::smart_ptr::Obj {
  public:
    RequestInfo(int channel, std::uint32_t callerId, std::uint64_t createdMs)
        : mChannel(channel), mCallerId(callerId), mCreatedMs(createdMs)
    {
    }
    int mChannel;
    std::uint32_t mCallerId;
    std::uint64_t mCreatedMs;
  };

  class IClipboardEvent : public virtual hx::smart_ptr::Obj {
  public:
    virtual void onResultResponse(unsigned int /*id*/, hx::ErrorID /*result*/) {}
    virtual void onDataResponse(unsigned int /*id*/, const FormatData& /*data*/) {}
    virtual void onRenderResponse(unsigned int /*id*/, const SizeList& /*sizes*/) {}
    virtual void onDataProgressEvent(unsigned int /*done*/, unsigned int /*total*/) {}
    virtual void onChangedContentEvent(const FormatList& /*formats*/, unsigned int /*contentId*/,
                                       const WeakReference& /*source*/)
    {
    }
    ~IClipboardEvent() override = default;
  };

  ClipboardRMI();
  explicit ClipboardRMI(const std::string& path);
  ~ClipboardRMI() override;

  static void reflectClass(sl::ClassRecipe<ClipboardRMI>& recipe);
  static void onFinishReflectionSetup(sl::TypeInfo* record);

  void configure(const std::string& path, sl::BehaviourTraitsConstants behaviour, bool autoLifeCycle,
                 unsigned int autoLifeCycleDelayMs, unsigned int subscribeRetryDelayMs) override;
  void onClientsChangingSubscribtion(bool) override {}
  using sl::IExternizable::onClientsChangingSubscribtion;
  // Client role: every open transaction is answered locally with the error.
  void onObjectHomeDisconnected(hx::ErrorID error) override;

  // ---- the reflected calls ----
  virtual void getDataAsyncRequest(unsigned int id, const std::string& format);
  virtual void setDataByReferenceRequest(unsigned int id, const FormatList& formats, unsigned int contentId,
                                         const WeakReference& source);
  virtual void setDataByValueRequest(unsigned int id, const DataList& items);
  virtual void clearAsyncRequest(unsigned int id);
  virtual void createStreamRequest(unsigned int id, const std::string& streamName, const std::string& format,
                                   unsigned int contentId);
  virtual void renderDataAsyncRequest(unsigned int id, const FormatList& formats);
  virtual void onResultResponse(unsigned int id, hx::ErrorID result);
  virtual void onDataResponse(unsigned int id, const FormatData& data);
  virtual void onRenderResponse(unsigned int id, const SizeList& sizes);
  virtual void onDataProgressEvent(unsigned int done, unsigned int total);
  virtual void onChangedContentEvent(const FormatList& formats, unsigned int contentId, const WeakReference& source);

  // ---- local operations: each returns the transaction id it started ----
  unsigned int setClipboardData(const DataList& items);
  unsigned int setClipboardRef(const FormatList& formats, unsigned int contentId, const WeakReference& source);
  unsigned int clearAsync();
  unsigned int renderDataAsync(const FormatList& formats);
  unsigned int getClipboardDataAsync(const std::string& format);
  void getClipboardFormats(FormatList& formats, WeakReference& source) const;
  // "<format>-$<content id in hex>@<location>", at most 254 characters: the
  // hash under which the stream proxies of one format of one content share
  // one connection.
  std::string createHash(const std::string& format, unsigned int contentId) const;

  void subscribeClipboardEvents(IClipboardEvent* listener);
  void unsubscribeClipboardEvents(IClipboardEvent* listener);

  // ---- state ----
  bool hostsSystemClipboard() const { return mHostsSystemClipboard; }
  unsigned int contentId() const;
  FormatList formats() const;
  WeakReference refSource() const;
  std::pair<unsigned int, unsigned int> progress() const;
  hx::ErrorID lastResult() const;
  std::size_t openTransactions() const;
  std::size_t listenerCount() const;

protected:
  bool hasRole(unsigned bits) const;
  // Records a request (the all-ones id records nothing); the id under which
  // it goes on.
  std::uint32_t translateForeward(std::uint32_t id);
  // The recorded channel (-2 for none) and the caller's id.
  int translateBackward(std::uint32_t id, std::uint32_t& callerId);
  // Calls every listener under the write lock, in address order.
  template <class F>
  void notifyListeners(F call);
  void verifyIfNeedClipboardOwnership();

  std::map<std::uint32_t, SmartPtr<RequestInfo>> mRequests;
  FormatList mFormats;
  std::uint32_t mContentId = cNoTransaction;
  WeakReference mRefSource;
  bool mHostsSystemClipboard = false;
  std::uint32_t mProgress = 0;
  std::uint32_t mTotal = 0;
  std::set<IClipboardEvent*> mEventListeners;
  hx::ErrorID mLastResult = hx::NoError;

private:
  // Base behaviour of the requests: record, and outside the server role
  // send the request on under the recorded id.
  template <class M, class... A>
  void forwardRequest(std::uint32_t id, M member, const A&... args);
  template <class M, class... A>
  void answerResponse(std::uint32_t id, M member, const A&... args);
};

}  // namespace service
