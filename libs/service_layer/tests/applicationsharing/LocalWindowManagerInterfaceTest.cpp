// The local window-manager interface as a window manager without painting
// and recording layers has it: its defaults, the process-wide signals, the
// connection state and the reflected ways to reach the interface and the
// recordable part.
#include "WindowTreeTesting.h"

#include "applicationsharing/LocalWindowManagerInterface.h"
#include "graphic/Bitmap.h"
#include "recording/RecordingStreamSourceHelperRMI.h"

#include <gtest/gtest.h>

#include <list>

namespace {

using service::LocalWindowManagerInterface;
using service::testing::TestManager;

struct Counter : hx::delegate::CallBack {
  int calls = 0;
  void tick() { ++calls; }
  void region(const SmartPtr<hx::Region>&) { ++calls; }
  void bitmap(const SmartPtr<hx::Bitmap>&, const hx::Rect&) { ++calls; }
};

TEST(LocalWindowManagerInterface, AManagerWithoutPaintingAnswersTheDefaults)
{
  SmartPtr<TestManager> manager(new TestManager());
  LocalWindowManagerInterface& face = *manager;
  EXPECT_EQ(face.HasPaintingAbilities(), hx::dl_ServiceNotSupported);
  EXPECT_FALSE(face.GetBitmap());
  EXPECT_EQ(face.getViewOffset().x, 0);
  EXPECT_EQ(face.getViewOffset().y, 0);
  EXPECT_FALSE(face.isClient());
  EXPECT_FALSE(face.isServer());
  EXPECT_FALSE(face.HasRecordingAbilities());
  EXPECT_FALSE(face.HasCapturingAbilities());
  EXPECT_FALSE(face.IsPaintPausing());
  EXPECT_FALSE(face.IsGrabbing());
  EXPECT_EQ(face.ActivateVisualGrabbing(true), hx::NoError);
  EXPECT_EQ(face.PauseVisualGrabbing(true), hx::NoError);
  EXPECT_EQ(face.GetRootLayer(), nullptr);
  EXPECT_EQ(face.GetSystemCapturing(), nullptr);
  EXPECT_EQ(face.GetCapturingWindowEvent(), nullptr);
  EXPECT_FALSE(face.GetWindowNode(1));
  EXPECT_FALSE(face.GetWindowFromPos(service::SHOW_CONTENT, hx::Point(3, 3)));
  std::list<unsigned int> windows{4, 5};
  face.GetWindowList(windows);
  EXPECT_EQ(windows, (std::list<unsigned int>{4, 5}));
  EXPECT_TRUE(face.getMonitorList().empty());
  EXPECT_TRUE(face.getVisibleMonitorRegion().GetRgnBox().isEmpty());
}

TEST(LocalWindowManagerInterface, TheSignalsItDoesNotOwnAreProcessWideTakeReceiversAndNeverFire)
{
  SmartPtr<TestManager> first(new TestManager()), second(new TestManager());
  EXPECT_EQ(&first->GetInvalidRegionEvent(), &second->GetInvalidRegionEvent());
  EXPECT_EQ(&first->GetReplaceBitmapEvent(), &second->GetReplaceBitmapEvent());
  // The changed-view signal is the manager's own.
  EXPECT_NE(&first->getChangedViewEvent(), &second->getChangedViewEvent());
  Counter counter;
  ASSERT_TRUE(first->GetInvalidRegionEvent().connect(&counter, &Counter::region));
  ASSERT_TRUE(first->GetReplaceBitmapEvent().connect(&counter, &Counter::bitmap));
  first->onChangeViewRegion(hx::Region(hx::Rect(0, 0, 10, 10)));
  first->onChangeResolutionEvent({hx::Rect(0, 0, 10, 10)});
  hx::Bitmap image(8, 8, false, false);
  first->Paint(image, 0);
  EXPECT_EQ(counter.calls, 0);
  first->GetInvalidRegionEvent().disconnect(&counter);
  first->GetReplaceBitmapEvent().disconnect(&counter);
}

TEST(LocalWindowManagerInterface, HomeConnectAndDisconnectSetTheStateAndSignalOnceEach)
{
  SmartPtr<TestManager> manager(new TestManager());
  Counter counter;
  ASSERT_TRUE(manager->getSubscribtionStateChangeEvent().connect(&counter, &Counter::tick));
  EXPECT_FALSE(manager->isConnected());
  EXPECT_EQ(manager->getLastError(), hx::NoError);

  manager->setSubscribtionState(sl::IExternizable::SUBSCRIBED, 2, false, hx::NoError);
  EXPECT_TRUE(manager->isConnected());
  EXPECT_EQ(counter.calls, 1);
  manager->setSubscribtionState(sl::IExternizable::UNSUBSCRIBED, -2, false, hx::sl_ServerNotFound);
  EXPECT_FALSE(manager->isConnected());
  EXPECT_EQ(manager->getLastError(), hx::sl_ServerNotFound);
  EXPECT_EQ(counter.calls, 2);
  manager->getSubscribtionStateChangeEvent().disconnect(&counter);
}

TEST(LocalWindowManagerInterface, ReflectionInsideTheProcessGivesTheInterfaceAndTheRecordablePartOnlyWithRecording)
{
  SmartPtr<TestManager> manager(new TestManager());
  LocalWindowManagerInterface* found = nullptr;
  LocalWindowManagerInterface** where = &found;
  sl::ArgContainer args;
  args.mArgs[0] = static_cast<void*>(&where);
  args.mCount = 1;
  ASSERT_EQ(manager->rawInvoke("getLocalWindowManagerInterface", args), hx::NoError);
  EXPECT_EQ(found, static_cast<LocalWindowManagerInterface*>(manager.get()));

  service::recording::RecordingStreamSourceLCI* part = reinterpret_cast<service::recording::RecordingStreamSourceLCI*>(1);
  ASSERT_EQ(service::recording::RecordingStreamSourceHelperRMI::obtain(*manager, part), hx::NoError);
  EXPECT_EQ(part, nullptr);
  manager->recordable = true;
  ASSERT_EQ(service::recording::RecordingStreamSourceHelperRMI::obtain(*manager, part), hx::NoError);
  EXPECT_EQ(part, static_cast<service::recording::RecordingStreamSourceLCI*>(manager.get()));
}

}  // namespace
