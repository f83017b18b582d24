#pragma once
// The type stores of the window-sharing family: each names, for every kind
// of object of a shared screen's tree, the final class of its layer chain.
// The layers reach the manager, node and content classes only through these
// names, so a tree received into a store's manager is made of the store's
// classes throughout.
//
// The program uses WindowTypeStore4Proxy_w_Paint_Recording_Proxy (relay,
// painting and recording); the other three (relay only; relay and painting;
// relay and recording) are never registered or created by the program.
// The content classes of every store are complete here. The manager's and
// the node's layers are declared only, so that they may name the stores: a
// store's list needs WindowManagerRecording.h, WindowManagerPainting.h and
// WindowNodeRecording.h included. WindowTypeStoreInstances.h has the four
// chains compiled once, each in a source of its own.
//
// GetWindowManagerStaticTypeInfo<S>() is the list of records that the URP
// endpoint registers for store S; built once per store (any thread, under
// the process-wide type lock) and kept for the life of the process.
#include "applicationsharing/ColorFilterUrpAdapter.h"
#include "applicationsharing/WindowBmpContentPainting.h"
#include "applicationsharing/WindowBmpContentProxy.h"
#include "applicationsharing/WindowBmpContentRecording.h"
#include "applicationsharing/WindowEmfContentPainting.h"
#include "applicationsharing/WindowEmfContentProxy.h"
#include "applicationsharing/WindowEmfContentRecording.h"
#include "applicationsharing/WindowProperties.h"
#include "presentation/CreateTypeLock.h"
#include "presentation/CppTypeInfo.h"

#include <vector>

namespace service {

template <class S>
class WindowManagerProxy;
template <class B>
class WindowManagerPainting;
template <class B>
class WindowManagerRecording;
template <class S>
class WindowNodeProxy;
template <class B>
class WindowNodePainting;
template <class B>
class WindowNodeRecording;

struct WindowTypeStore4Proxy_w_Paint_Recording_Proxy {
  using Store = WindowTypeStore4Proxy_w_Paint_Recording_Proxy;
  using WindowManagerType = WindowManagerRecording<WindowManagerPainting<WindowManagerProxy<Store>>>;
  using WindowNodeType = WindowNodeRecording<WindowNodePainting<WindowNodeProxy<Store>>>;
  using WindowEmfContentType = WindowEmfContentRecording<WindowEmfContentPainting<WindowEmfContentProxy<Store>>>;
  using WindowBmpContentType = WindowBmpContentRecording<WindowBmpContentPainting<WindowBmpContentProxy<Store>>>;
};

// Relay only.
struct WindowTypeStore4Proxy {
  using Store = WindowTypeStore4Proxy;
  using WindowManagerType = WindowManagerProxy<Store>;
  using WindowNodeType = WindowNodeProxy<Store>;
  using WindowEmfContentType = WindowEmfContentProxy<Store>;
  using WindowBmpContentType = WindowBmpContentProxy<Store>;
};

// Relay and painting.
struct WindowTypeStore4Proxy_w_Paint {
  using Store = WindowTypeStore4Proxy_w_Paint;
  using WindowManagerType = WindowManagerPainting<WindowManagerProxy<Store>>;
  using WindowNodeType = WindowNodePainting<WindowNodeProxy<Store>>;
  using WindowEmfContentType = WindowEmfContentPainting<WindowEmfContentProxy<Store>>;
  using WindowBmpContentType = WindowBmpContentPainting<WindowBmpContentProxy<Store>>;
};

// Relay and recording.
struct WindowTypeStore4Proxy_w_Recording {
  using Store = WindowTypeStore4Proxy_w_Recording;
  using WindowManagerType = WindowManagerRecording<WindowManagerProxy<Store>>;
  using WindowNodeType = WindowNodeRecording<WindowNodeProxy<Store>>;
  using WindowEmfContentType = WindowEmfContentRecording<WindowEmfContentProxy<Store>>;
  using WindowBmpContentType = WindowBmpContentRecording<WindowBmpContentProxy<Store>>;
};

// The six records of store S in the order the endpoint registers them:
// manager, metafile content, bitmap content, node, window properties,
// colour filter.
template <class S>
const std::vector<const sl::TypeInfo*>& GetWindowManagerStaticTypeInfo()
{
  static std::vector<const sl::TypeInfo*>* gList = nullptr;
  return *sl::createOnce(gList, [](std::vector<const sl::TypeInfo*>*& slot) {
    auto* list = new std::vector<const sl::TypeInfo*>;
    list->push_back(S::WindowManagerType::getStaticTypeInfo());
    list->push_back(S::WindowEmfContentType::getStaticTypeInfo());
    list->push_back(S::WindowBmpContentType::getStaticTypeInfo());
    list->push_back(S::WindowNodeType::getStaticTypeInfo());
    list->push_back(WindowProperties::getStaticTypeInfo());
    list->push_back(applicationsharing::ColorFilterUrpAdapter::getStaticTypeInfo());
    slot = list;
  });
}

}  // namespace service
