#pragma once
// service::WindowManager: the registry of the window-sharing family, the
// lists of reflected records that a server registers to receive a shared
// screen's tree into one of the type stores (WindowTypeStores.h).
//
// The program registers only the full store's list
// (GetProxy_w_Painting_Recording_StaticTypeInfo); the other three stores
// exist for completeness and are never registered or created.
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
  // The same lists of the store with painting, the store with recording and
  // the program's store with both.
  static const std::vector<const sl::TypeInfo*>& GetProxy_w_Painting_StaticTypeInfo();
  static const std::vector<const sl::TypeInfo*>& GetProxy_w_Recording_StaticTypeInfo();
  static const std::vector<const sl::TypeInfo*>& GetProxy_w_Painting_Recording_StaticTypeInfo();
};

}  // namespace service
