#pragma once
// The layer chains of the four window type stores are compiled once, each
// store in a source of its own (WindowTypeStore*.cpp, built side by side).
// A source that uses a store includes this header instead of instantiating
// the chains again: each chain is most of the code of the sources that use
// it, and would otherwise be compiled anew in every one of them.
#include "applicationsharing/WindowManagerPainting.h"
#include "applicationsharing/WindowManagerProxy.h"
#include "applicationsharing/WindowManagerRecording.h"
#include "applicationsharing/WindowNodePainting.h"
#include "applicationsharing/WindowNodeProxy.h"
#include "applicationsharing/WindowNodeRecording.h"
#include "applicationsharing/WindowTypeStores.h"

// The relay layers of store S with the interfaces beneath them.
#define SL_WINDOW_RELAY_LAYERS(X, S)                 \
  X template class WindowManagerRMI<S>;              \
  X template class WindowManagerProxy<S>;            \
  X template class WindowNodeRMI<S>;                 \
  X template class WindowNodeProxy<S>;               \
  X template class WindowEmfContentRMI<S>;           \
  X template class WindowEmfContentProxy<S>;         \
  X template class WindowBmpContentRMI<S>;           \
  X template class WindowBmpContentProxy<S>;         \
  X template const std::vector<const sl::TypeInfo*>& \
      GetWindowManagerStaticTypeInfo<S>();

// The painting layers of store S, on its relay layers.
#define SL_WINDOW_PAINT_LAYERS(X, S)                                 \
  X template class WindowManagerPainting<WindowManagerProxy<S>>;     \
  X template class WindowNodePainting<WindowNodeProxy<S>>;           \
  X template class WindowEmfContentPainting<WindowEmfContentProxy<S>>; \
  X template class WindowBmpContentPainting<WindowBmpContentProxy<S>>;

// The recording layers of store S on the layers L<…> beneath them.
#define SL_WINDOW_RECORD_LAYERS(X, S, Manager, Node, Emf, Bmp) \
  X template class WindowManagerRecording<Manager>;            \
  X template class WindowNodeRecording<Node>;                  \
  X template class WindowEmfContentRecording<Emf>;             \
  X template class WindowBmpContentRecording<Bmp>;

#define SL_WINDOW_STORE_RELAY(X) SL_WINDOW_RELAY_LAYERS(X, WindowTypeStore4Proxy)

#define SL_WINDOW_STORE_PAINT(X)                             \
  SL_WINDOW_RELAY_LAYERS(X, WindowTypeStore4Proxy_w_Paint) \
  SL_WINDOW_PAINT_LAYERS(X, WindowTypeStore4Proxy_w_Paint)

#define SL_WINDOW_STORE_RECORD(X)                                                           \
  SL_WINDOW_RELAY_LAYERS(X, WindowTypeStore4Proxy_w_Recording)                              \
  SL_WINDOW_RECORD_LAYERS(X, WindowTypeStore4Proxy_w_Recording,                             \
                          WindowManagerProxy<WindowTypeStore4Proxy_w_Recording>,            \
                          WindowNodeProxy<WindowTypeStore4Proxy_w_Recording>,               \
                          WindowEmfContentProxy<WindowTypeStore4Proxy_w_Recording>,         \
                          WindowBmpContentProxy<WindowTypeStore4Proxy_w_Recording>)

#define SL_WINDOW_STORE_FULL(X)                                                                        \
  SL_WINDOW_RELAY_LAYERS(X, WindowTypeStore4Proxy_w_Paint_Recording_Proxy)                             \
  SL_WINDOW_PAINT_LAYERS(X, WindowTypeStore4Proxy_w_Paint_Recording_Proxy)                             \
  SL_WINDOW_RECORD_LAYERS(                                                                             \
      X, WindowTypeStore4Proxy_w_Paint_Recording_Proxy,                                                \
      WindowManagerPainting<WindowManagerProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>,       \
      WindowNodePainting<WindowNodeProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>,             \
      WindowEmfContentPainting<WindowEmfContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>, \
      WindowBmpContentPainting<WindowBmpContentProxy<WindowTypeStore4Proxy_w_Paint_Recording_Proxy>>)

namespace service {

SL_WINDOW_STORE_RELAY(extern)
SL_WINDOW_STORE_PAINT(extern)
SL_WINDOW_STORE_RECORD(extern)
SL_WINDOW_STORE_FULL(extern)

}  // namespace service
