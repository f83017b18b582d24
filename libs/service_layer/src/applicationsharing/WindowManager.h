#pragma once
// service::WindowManager: the registry of the window-sharing family, the
// lists of reflected records that a server registers to receive a shared
// screen's tree into one of the type stores (WindowTypeStores.h).
//
// GetProxy_StaticTypeInfo() is the list of the relay-only store, whose
// manager and node are the relay layers. The lists of the stores with the
// painting and recording layers join here once those layers of the manager
// and the node exist; the program registers only the full store's.
//
// Threads: any thread; each list is built once, under the process-wide
// type lock, and kept for the life of the process.
#include <vector>

namespace sl {
class TypeInfo;
}

namespace service {

class WindowManager {
public:
  // The six records of the relay-only store: manager, metafile content,
  // bitmap content, node, window properties, colour filter.
  static const std::vector<const sl::TypeInfo*>& GetProxy_StaticTypeInfo();
};

}  // namespace service
