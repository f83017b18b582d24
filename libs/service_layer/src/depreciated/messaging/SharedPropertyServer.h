#pragma once
// service::messaging::SharedPropertyServer: the server role of a shared
// property: it holds the authoritative slots, applies a local change at once
// and tells every subscriber, and answers the persistence requests of its
// clients by writing its slots to the file of its instance name at a level,
// reading them back, or deleting the file (see SlotFile). A save or removal
// can also be scheduled for the shared property of the same name in the
// service process, handed over through a client proxy once the channel
// "tiremService 1_5" is connected.
//
// Threads: the file work runs on the object's own thread (the reflected
// requests are posted there); the slots are read and changed under the
// object's lock.
//
// Bad input: an instance name that is not one plain file-name component is
// answered with hx_WrongParameter before any file is touched.
#include "depreciated/messaging/SharedPropertyRMI.h"

#include "presentation/RPC_Server.h"

#include <list>
#include <string>

namespace service::messaging {

class SharedPropertyClientProxy;

class SharedPropertyServer : public SharedPropertyRMI {
  SL_EXTERNIZABLE_CLASS(SharedPropertyServer)
  SL_CREATABLE_CLASS(SharedPropertyServer)

public:
  using SlBaseClass = SharedPropertyRMI;
  static const char* const cServiceChannelName;

  SharedPropertyServer();
  explicit SharedPropertyServer(const std::string& name);
  ~SharedPropertyServer() override;
  static void reflectClass(sl::ClassRecipe<SharedPropertyServer>& recipe);

  void setSlotBase(const std::string& name, DataFormat::DataFormatTypes format, const SlotParts& parts) override;
  void saveRequest(unsigned int transactionId, PersistenceOptions level) override;
  void loadRequest(unsigned int transactionId, PersistenceOptions level, bool merge) override;
  void removeRequest(unsigned int transactionId, PersistenceOptions level) override;
  void onRPC_ServerAdded(const SmartPtr<sl::RPC_Server>& server) override;

  // With `posting`, called off the object's thread: posted there.
  void save(int channel, unsigned int transactionId, PersistenceOptions level, bool posting);
  void load(int channel, unsigned int transactionId, PersistenceOptions level, bool posting, bool merge);
  void remove(int channel, unsigned int transactionId, PersistenceOptions level, bool posting);
  // The work itself, on the calling thread; each answers "onIoResponse" to
  // the channel (nothing for a channel below 0).
  void saveFile(int channel, unsigned int transactionId, PersistenceOptions level);
  void loadFile(int channel, unsigned int transactionId, PersistenceOptions level, bool merge);
  void removeFile(int channel, unsigned int transactionId, PersistenceOptions level);

  // The names in the level's folder that match the wildcard pattern ("*"
  // any run, "?" one character), in listing order; the folder listing's
  // result, nothing appended on an error.
  static hx::ErrorID getListing(std::list<std::string>& names, const std::string& pattern, PersistenceOptions level);
  static hx::ErrorID appendListing(std::list<std::string>& names, const std::string& pattern,
                                   PersistenceOptions level);

  void scheduleSaveOperation(PersistenceOptions level);
  void scheduleDeleteOperation(PersistenceOptions level);
  void processScheduledOperation();
  bool isServiceConnected() const;
  std::string getServiceUrpName() const;
  void onServiceChangedState(int channel, const std::string& name, sl::ConnectorState state);

  SmartPtr<SharedPropertyClientProxy> getServiceProxy() const;
  int getScheduledOperation() const;

private:
  template <class F>
  bool postToOwnThread(F call);
  void answer(int channel, unsigned int transactionId, hx::ErrorID result);

  SmartPtr<SharedPropertyClientProxy> mServiceProxy;
  int mScheduledOperation = 0;  // 0 none, 1 save, 2 removal
  PersistenceOptions mScheduledLevel = USER;
  SlotMap mSnapshot;
};

}  // namespace service::messaging
