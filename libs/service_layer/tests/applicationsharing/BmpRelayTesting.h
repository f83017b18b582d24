#pragma once
// The relaying side of the bitmap content's tests and benchmarks: the
// subscriber bookkeeping as the window manager's relay keeps it (records,
// speed groups, budgets and credits), driven the way a window node drives
// its content.
#include "BmpContentTesting.h"

#include "applicationsharing/SharedClientControl.h"
#include "graphic/StatBitArray.h"
#include "threading/ReaderWriterHolds.h"

#include <algorithm>
#include <memory>
#include <string>

namespace service::testing {

// One subscriber set of the bookkeeping's width holding the channels.
inline hx::StatBitArray channelSet(int width, std::initializer_list<int> channels)
{
  hx::StatBitArray set(hx::Point(width, 1));
  for (int channel : channels) set.Set(static_cast<unsigned>(channel), 0u);
  return set;
}

// The bookkeeping of one shared screen and the changes a window manager
// makes to it, each followed by the content's BroadcastDelta as a node
// calls it. Changes to the bookkeeping are made under the content's lock,
// as receiving reads it on the server's thread.
class Bookkeeping {
public:
  Bookkeeping(BmpContent& content, int capacity) : mContent(content), mWidth(capacity)
  {
    control = new SharedClientControl;
    control->mDescriptors.resize(static_cast<std::size_t>(capacity));
    control->mPendingDescriptors.resize(static_cast<std::size_t>(capacity));
    control->mAllClients.Resize(hx::Point(capacity, 1));
    control->mReadyClients.Resize(hx::Point(capacity, 1));
    for (SharedClientControl::SpeedGroup& group : control->mSpeedGroups) {
      group.members.Resize(hx::Point(capacity, 1));
      group.credit = 1 << 30;
    }
    mContent.ConnectServerEvents(tree.root, control);
  }

  hx::StatBitArray set(std::initializer_list<int> channels) const { return channelSet(mWidth, channels); }
  hx::StatBitArray none() const { return set({}); }

  // A new subscriber in the group, with credit; announced to the content.
  void add(int channel, int group = 0, int credit = 1 << 30)
  {
    {
      hx::threading::WriteHold hold(mContent);
      control->mPendingDescriptors[static_cast<std::size_t>(channel)] = std::make_unique<ClientDescriptorEx>(channel);
      control->AddClients(set({channel}));
      if (group != 0) {
        control->mSpeedGroups[0].members.Reset(channel, 0);
        control->mSpeedGroups[static_cast<std::size_t>(group)].members.Set(static_cast<unsigned>(channel), 0u);
      }
      control->descriptor(channel)->speedGroup = group;
      control->descriptor(channel)->credit = credit;
      if (credit >= 1) control->mReadyClients.Set(static_cast<unsigned>(channel), 0u);
    }
    broadcast(set({channel}), -1, none());
  }
  // The subscriber changes speed groups; leaving 0 to 3 is announced.
  void move(int channel, int from, int to)
  {
    {
      hx::threading::WriteHold hold(mContent);
      control->mSpeedGroups[static_cast<std::size_t>(from)].members.Reset(channel, 0);
      control->mSpeedGroups[static_cast<std::size_t>(to)].members.Set(static_cast<unsigned>(channel), 0u);
      control->descriptor(channel)->speedGroup = to;
    }
    broadcast(none(), from < 4 ? from : -1, none(), channel);
  }
  void remove(int channel)
  {
    {
      hx::threading::WriteHold hold(mContent);
      control->removeClients(set({channel}));
    }
    broadcast(none(), -1, set({channel}));
  }
  // Every group's budget and every subscriber's credit, as the manager's
  // timer refills them.
  void refill(int budget, int credit)
  {
    hx::threading::WriteHold hold(mContent);
    for (SharedClientControl::SpeedGroup& group : control->mSpeedGroups) group.credit = budget;
    for (int channel = 0; channel < mWidth; ++channel) {
      ClientDescriptorEx* record = control->descriptor(channel);
      if (record == nullptr) continue;
      record->credit = credit;
      if (credit >= 1) {
        control->mReadyClients.Set(static_cast<unsigned>(channel), 0u);
      } else {
        control->mReadyClients.Reset(channel, 0);
      }
    }
  }
  void setBudget(int group, int budget)
  {
    hx::threading::WriteHold hold(mContent);
    control->mSpeedGroups[static_cast<std::size_t>(group)].credit = budget;
  }
  // BroadcastDelta with nothing changed.
  bool flush() { return broadcast(none(), -1, none()); }

  // The window at (0, 0) of the given size in pixels on a large screen,
  // with the covered rectangles (screen pixels); returns what the content
  // leaves in the covered list.
  hx::Rectlist place(const hx::Rect& window, const hx::Rectlist& covered = {}, unsigned alphaOffset = 0,
                     bool visible = true)
  {
    hx::Rectlist list = covered;
    applicationsharing::ColorFilterUrpAdapter filter;
    if (alphaOffset != 0)
      filter = applicationsharing::ColorFilterUrpAdapter(
          hx::ColorFilter(0, 1.0f, 0, 1.0f, 0, 1.0f, static_cast<short>(alphaOffset), 1.0f));
    mContent.UpdateServerRegion(hx::Point(window.left, window.top),
                                hx::Region(hx::Rect(0, 0, window.width(), window.height())), list,
                                hx::Region(hx::Rect(0, 0, 8192, 8192)), 0, filter, visible);
    return list;
  }

  TreeEnd tree;
  SmartPtr<SharedClientControl> control;

private:
  bool broadcast(const hx::StatBitArray& added, int leftGroup, const hx::StatBitArray& removed, int leaving = -1)
  {
    hx::StatBitArray left[4] = {none(), none(), none(), none()};
    if (leftGroup >= 0) left[leftGroup] = set({leaving});
    return mContent.BroadcastDelta(added, left, removed);
  }

  BmpContent& mContent;
  int mWidth;
};

// The whole picture to send again: every tile pending for groups 0 to 3,
// every block owed to every group-4 subscriber, every group's and every
// subscriber's credit full.
inline void oweWholePicture(BmpContent& content, SharedClientControl& control)
{
  hx::threading::WriteHold hold(content);
  for (int layer = 0; layer < 2; ++layer)
    for (int g = 0; g < 4; ++g) {
      hx::StatBitArray& tiles = content.mTilePending[layer][g];
      tiles.Set(hx::Rect(0, 0, tiles.width(), tiles.height()));
      content.mBlockPending[layer][g] = content.mBlockContent[layer];
    }
  const hx::StatBitArray& slow = control.mSpeedGroups[4].members;
  int r = 0;
  for (auto& row : content.mColumns) {
    for (int c = 0; c < content.mBlockSize.x; ++c) {
      if (content.mBlockContent[0].test(unsigned(c), unsigned(r)))
        content.oweBlock(row.paletteClients[std::size_t(c)], slow.bits());
      if (content.mBlockContent[1].test(unsigned(c), unsigned(r)))
        content.oweBlock(row.dctClients[std::size_t(c)], slow.bits());
    }
    row.pending = true;
    ++r;
  }
  for (SharedClientControl::SpeedGroup& group : control.mSpeedGroups) group.credit = 1 << 30;
  for (std::size_t channel = 0; channel < control.mDescriptors.size(); ++channel) {
    ClientDescriptorEx* record = control.mDescriptors[channel].get();
    if (record == nullptr) continue;
    record->credit = 1 << 30;
    control.mReadyClients.Set(static_cast<unsigned>(channel), 0u);
  }
}

}  // namespace service::testing
