#pragma once
// The window tree's layers over a test store whose top classes are thin
// recording layers of the tests' own over the remote-interface layers: each
// notes the calls that must enter the top class and passes them down. They
// play both sides (server bit for a feeder's home, relay and client bits for
// a viewer), so that a feeder's and a viewer's trees are of one class. The
// bitmap and metafile contents are their real layer chains.
#include "applicationsharing/WindowBmpContentSupport.h"
#include "applicationsharing/WindowContentRMI.h"
#include "applicationsharing/WindowManagerRMI.h"
#include "applicationsharing/WindowNodeRMI.h"
#include "applicationsharing/WindowProperties.h"
#include "applicationsharing/WindowTypeStores.h"

#include <mutex>
#include <string>
#include <vector>

namespace service::testing {

// The behaviour of a viewer's tree: relay and client.
constexpr auto kViewerRoles = static_cast<sl::BehaviourTraitsConstants>(sl::IS_PROXY | sl::IS_CLIENT);
// The bits the test's top layers add.
constexpr unsigned long cTestTopBits = sl::IS_SERVER | sl::IS_PROXY | sl::IS_CLIENT;

// The behaviour bits a class record carries.
inline long bitsOf(const sl::TypeInfo* record) { return record->GetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT); }

// The calls a top layer received, as "<method> <argument>".
class CallNotes {
public:
  void note(const std::string& call)
  {
    std::lock_guard<std::mutex> hold(mLock);
    mCalls.push_back(call);
  }
  std::vector<std::string> calls() const
  {
    std::lock_guard<std::mutex> hold(mLock);
    return mCalls;
  }
  void clear()
  {
    std::lock_guard<std::mutex> hold(mLock);
    mCalls.clear();
  }

private:
  mutable std::mutex mLock;
  std::vector<std::string> mCalls;
};

template <class B>
class TestNodeTop : public B {
  SL_EXTERNIZABLE_CLASS(TestNodeTop)
  SL_CREATABLE_CLASS(TestNodeTop)

public:
  using SlBaseClass = B;
  using typename B::Children;
  using typename B::NodePtr;

  static void reflectClass(sl::ClassRecipe<TestNodeTop>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowNodeClient", cTestTopBits);
  }

  TestNodeTop() = default;
  explicit TestNodeTop(const std::string& path) : B(path) {}

  void OnAddChildEvent(NodePtr& child)
  {
    notes.note("OnAddChildEvent " + std::to_string(child ? child->m_properties.mWindowId : 0));
    B::OnAddChildEvent(child);
  }
  void OnAddChildsEvent(Children& children)
  {
    notes.note("OnAddChildsEvent " + std::to_string(children.size()));
    B::OnAddChildsEvent(children);
  }
  void OnRemoveChildEvent(unsigned int& windowId)
  {
    notes.note("OnRemoveChildEvent " + std::to_string(windowId));
    B::OnRemoveChildEvent(windowId);
  }
  void OnSetContentEvent(SmartPtr<WindowContentRMI>& content)
  {
    notes.note(std::string("OnSetContentEvent ") + (content ? "content" : "none"));
    B::OnSetContentEvent(content);
  }
  void OnSetZOrderEvent(unsigned int& windowId, int& zLevel)
  {
    notes.note("OnSetZOrderEvent " + std::to_string(windowId));
    B::OnSetZOrderEvent(windowId, zLevel);
  }

  CallNotes notes;
};

template <class B>
class TestManagerTop : public B {
  SL_EXTERNIZABLE_CLASS(TestManagerTop)
  SL_CREATABLE_CLASS(TestManagerTop)

public:
  using SlBaseClass = B;
  using typename B::NodePtr;

  static void reflectClass(sl::ClassRecipe<TestManagerTop>& recipe)
  {
    bmp_content::describeLayer(recipe.record(), "ThisType", "WindowManagerClient", cTestTopBits);
  }

  TestManagerTop() = default;
  explicit TestManagerTop(const std::string& path) : B(path) {}

  void OnAddDesktopEvent(const std::string& name, NodePtr& node, bool flag, unsigned int number)
  {
    notes.note("OnAddDesktopEvent " + name);
    B::OnAddDesktopEvent(name, node, flag, number);
  }
  void OnRemoveDesktopEvent(std::string& name)
  {
    notes.note("OnRemoveDesktopEvent " + name);
    B::OnRemoveDesktopEvent(name);
  }
  void onChangeResolutionEvent(const std::vector<hx::Rect>& monitors)
  {
    notes.note("onChangeResolutionEvent " + std::to_string(monitors.size()));
    B::onChangeResolutionEvent(monitors);
  }
  // Stands in for the recording layer where a test sets it.
  bool HasRecordingAbilities() const override { return recordable; }

  CallNotes notes;
  bool recordable = false;
};

template <class Store>
struct TreeStoreOf {
  using WindowManagerType = TestManagerTop<WindowManagerRMI<Store>>;
  using WindowNodeType = TestNodeTop<WindowNodeRMI<Store>>;
  using WindowEmfContentType =
      WindowEmfContentRecording<WindowEmfContentPainting<WindowEmfContentProxy<Store>>>;
  using WindowBmpContentType =
      WindowBmpContentRecording<WindowBmpContentPainting<WindowBmpContentProxy<Store>>>;
};

struct TreeTestStore : TreeStoreOf<TreeTestStore> {};

using TestManager = TreeTestStore::WindowManagerType;
using TestNode = TreeTestStore::WindowNodeType;
using TestBmpContent = TreeTestStore::WindowBmpContentType;
using TestEmfContent = TreeTestStore::WindowEmfContentType;

// A node with the id, z-level and properties that equals compares.
inline SmartPtr<TestNode> makeNode(unsigned int id, int zLevel = 0, unsigned int fillColor = 0,
                                   const hx::Region& region = hx::Region())
{
  SmartPtr<TestNode> node(new TestNode());
  node->m_properties.mWindowId = id;
  node->m_properties.mZLevel = zLevel;
  node->m_properties.m_fillColor = fillColor;
  node->m_properties.m_windowRegion = region;
  return node;
}

// The children's ids in list order.
template <class Node>
std::vector<unsigned int> childIds(const Node& node)
{
  std::vector<unsigned int> ids;
  for (const auto& child : node.children()) ids.push_back(child->m_properties.mWindowId);
  return ids;
}

}  // namespace service::testing
