#pragma once
// The packages of a binary channel as command objects: one class per
// command number. An outgoing command holds its complete package in mData
// and sends it through its adapter; a received one is made from the header
// and processes the payload (answering, reassembling, delivering).
//
// Thread rule: made, sent and processed on their adapter's worker thread.
//
// Bad input: process() of a short answer refuses the input through the
// adapter (sl_DataContentError) instead of reading past the payload.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "mem/MemoryAtomList.h"
#include "transport/Channels/SourceSink2TransportLayerAdapter.h"

#include <cstdint>

namespace sl {

class SourceSink2TransportLayerAdapter::Command : public hx::smart_ptr::Obj {
public:
  explicit Command(SourceSink2TransportLayerAdapter& adapter) : mAdapter(adapter) {}
  virtual void onCreationDone() = 0;
  virtual void send();
  virtual void process(hx::mem::MemoryAtomList& payload) = 0;
  void incomingPackageID(std::uint16_t id) { mIncomingPackageId = id; }
  void overhandDataToSubscriber(hx::mem::MemoryAtomList& body) { mAdapter.overhandDataToSubscriber(body); }

  // The command of a received package's number with its id; empty for a
  // number no command has (1, above 6).
  static SmartPtr<Command> createCommand(SourceSink2TransportLayerAdapter& adapter, unsigned command,
                                         std::uint16_t incomingId);
  // Outgoing packages.
  static SmartPtr<Command> createFullMessage(SourceSink2TransportLayerAdapter& adapter,
                                             hx::mem::MemoryAtomList& body, PriorityLevel priority);
  // The next part of a message body: its first 2048 bytes (or what is
  // left, then the final part) move from the body behind the header.
  static SmartPtr<Command> createMessagePart(SourceSink2TransportLayerAdapter& adapter,
                                             hx::mem::MemoryAtomList& body, PriorityLevel priority);
  static SmartPtr<Command> createGreetingRequest(SourceSink2TransportLayerAdapter& adapter);
  static SmartPtr<Command> createGreetingResponse(SourceSink2TransportLayerAdapter& adapter, std::uint16_t requestId);
  static SmartPtr<Command> createAcknowledge(SourceSink2TransportLayerAdapter& adapter, std::uint16_t packageId);

  SourceSink2TransportLayerAdapter& mAdapter;
  hx::mem::MemoryAtomList mData;
  PriorityLevel mPriority = 7;
  std::uint16_t mIncomingPackageId = 0xFFFF;
  std::uint16_t mOutgoingPackageId = 0xFFFF;
};

class FullMessageEvent : public SourceSink2TransportLayerAdapter::Command {
public:
  using Command::Command;
  void onCreationDone() override {}
  void send() override { Command::send(); }
  void process(hx::mem::MemoryAtomList& payload) override;
};

class IntialGreetingRequest : public SourceSink2TransportLayerAdapter::Command {
public:
  using Command::Command;
  void onCreationDone() override;
  void process(hx::mem::MemoryAtomList& payload) override;
};

class IntialGreetingResponse : public SourceSink2TransportLayerAdapter::Command {
public:
  using Command::Command;
  void onCreationDone() override {}
  // Builds the answer to the request with that id, stamped now.
  void set(std::uint16_t requestId);
  void process(hx::mem::MemoryAtomList& payload) override;
};

class PartlyMessageEvent : public SourceSink2TransportLayerAdapter::Command {
public:
  using Command::Command;
  void onCreationDone() override {}
  void process(hx::mem::MemoryAtomList& payload) override;
};

class FinalMessageEvent : public SourceSink2TransportLayerAdapter::Command {
public:
  using Command::Command;
  void onCreationDone() override {}
  void process(hx::mem::MemoryAtomList& payload) override;
};

class PackageAcknowledge : public SourceSink2TransportLayerAdapter::Command {
public:
  using Command::Command;
  void onCreationDone() override {}
  // Builds the acknowledgement of that id, stamped now.
  void set(std::uint16_t packageId);
  void process(hx::mem::MemoryAtomList& payload) override;
};

}  // namespace sl
