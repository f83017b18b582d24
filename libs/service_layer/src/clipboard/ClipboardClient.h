#pragma once
// service::ClipboardClient: the clipboard object in the client role, the
// local representative of a clipboard whose content a ClipboardServer holds
// elsewhere. Its requests go to that server; responses and events come back
// to its listeners and go no further. It also makes the stream clients
// through which a copy job reads one format of the server's content.
//
// Thread rule: as ClipboardRMI; createStream runs under the object's write
// lock, so that two concurrent calls for one format and content make one
// master stream.
#include "clipboard/ClipboardRMI.h"

#include <cstdint>
#include <utility>

namespace sl {
class TypeRepository;
}
namespace service::block_device {
class BlockDeviceStreamClient;
}

namespace service {

class ClipboardClient : public ClipboardRMI {
  SL_EXTERNIZABLE_CLASS(ClipboardClient)
  SL_CREATABLE_CLASS(ClipboardClient)

public:
  using SlBaseClass = ClipboardRMI;

  ClipboardClient();
  ~ClipboardClient() override;
  static void reflectClass(sl::ClassRecipe<ClipboardClient>& recipe);
  static void onFinishReflectionSetup(sl::TypeInfo* record);
  // The client, the file stream client and the weak reference, in order.
  static void configureTypeRepository(sl::TypeRepository& types);

  // A stream client (always a slave) from which the caller reads the
  // format's bytes once the server answered the returned transaction id;
  // the first call for a format and content asks the server for the stream.
  std::pair<SmartPtr<block_device::BlockDeviceStreamClient>, std::uint32_t> createStream(const std::string& format,
                                                                                          unsigned int contentId);

  using ClipboardRMI::setDataByReferenceRequest;
  // An offer by reference under a fresh process-wide transaction id.
  void setDataByReferenceRequest(const FormatList& formats, unsigned int contentId, const WeakReference& source);
};

}  // namespace service
