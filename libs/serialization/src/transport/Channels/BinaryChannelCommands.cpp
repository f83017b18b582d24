#include "transport/Channels/BinaryChannelCommands.h"

#include "transport/Channels/BinaryWireFormat.h"

#include <algorithm>

namespace sl {

using Adapter = SourceSink2TransportLayerAdapter;
using Wire = BinaryWireFormat;

void Adapter::Command::send() { mAdapter.write(mPriority, mOutgoingPackageId, mData); }

SmartPtr<Adapter::Command> Adapter::Command::createCommand(Adapter& adapter, unsigned command, std::uint16_t incomingId)
{
  SmartPtr<Command> made;
  switch (command) {
  case Wire::CMD_FULL_MESSAGE: made = new FullMessageEvent(adapter); break;
  case Wire::CMD_GREETING_REQUEST: made = new IntialGreetingRequest(adapter); break;
  case Wire::CMD_GREETING_RESPONSE: made = new IntialGreetingResponse(adapter); break;
  case Wire::CMD_PARTLY_MESSAGE: made = new PartlyMessageEvent(adapter); break;
  case Wire::CMD_FINAL_MESSAGE: made = new FinalMessageEvent(adapter); break;
  case Wire::CMD_ACKNOWLEDGE: made = new PackageAcknowledge(adapter); break;
  default: return made;
  }
  made->incomingPackageID(incomingId);
  return made;
}

SmartPtr<Adapter::Command> Adapter::Command::createFullMessage(Adapter& adapter, hx::mem::MemoryAtomList& body,
                                                               PriorityLevel priority)
{
  SmartPtr<Command> made(new FullMessageEvent(adapter));
  const std::uint32_t size = body.size();
  made->mData.push_back(body);
  Wire::prependHeader_v0(made->mData, size);
  made->mPriority = priority;
  made->onCreationDone();
  return made;
}

SmartPtr<Adapter::Command> Adapter::Command::createMessagePart(Adapter& adapter, hx::mem::MemoryAtomList& body,
                                                               PriorityLevel priority)
{
  const unsigned size = std::min<unsigned>(Wire::cPartSize, body.size());
  const bool final = size == body.size();
  SmartPtr<Command> made;
  if (final)
    made = new FinalMessageEvent(adapter);
  else
    made = new PartlyMessageEvent(adapter);
  made->mOutgoingPackageId = adapter.nextPackageID();
  Wire::appendHeader_v1(made->mData, final ? Wire::CMD_FINAL_MESSAGE : Wire::CMD_PARTLY_MESSAGE, size,
                        made->mOutgoingPackageId);
  // Straight from the body: the slices move, no list is made in between.
  body.pop_front(made->mData, size);
  made->mPriority = priority;
  made->onCreationDone();
  return made;
}

SmartPtr<Adapter::Command> Adapter::Command::createGreetingRequest(Adapter& adapter)
{
  SmartPtr<Command> made(new IntialGreetingRequest(adapter));
  made->onCreationDone();
  return made;
}

SmartPtr<Adapter::Command> Adapter::Command::createGreetingResponse(Adapter& adapter, std::uint16_t requestId)
{
  auto* response = new IntialGreetingResponse(adapter);
  SmartPtr<Command> made(response);
  response->set(requestId);
  made->onCreationDone();
  return made;
}

SmartPtr<Adapter::Command> Adapter::Command::createAcknowledge(Adapter& adapter, std::uint16_t packageId)
{
  auto* ack = new PackageAcknowledge(adapter);
  SmartPtr<Command> made(ack);
  ack->set(packageId);
  made->onCreationDone();
  return made;
}

void FullMessageEvent::process(hx::mem::MemoryAtomList& payload) { overhandDataToSubscriber(payload); }

void IntialGreetingRequest::onCreationDone()
{
  mOutgoingPackageId = mAdapter.nextPackageID();
  hx::mem::MemoryAtomList header;
  Wire::appendHeader_v1(header, Wire::CMD_GREETING_REQUEST, 0, mOutgoingPackageId);
  mData.push_front(header);
}

void IntialGreetingRequest::process(hx::mem::MemoryAtomList&)
{
  mAdapter.addFrontAndProcess(createGreetingResponse(mAdapter, mIncomingPackageId));
}

void IntialGreetingResponse::set(std::uint16_t requestId)
{
  mIncomingPackageId = requestId;
  mOutgoingPackageId = mAdapter.nextPackageID();
  Wire::appendHeader_v1(mData, Wire::CMD_GREETING_RESPONSE, Wire::cGreetingResponseSize, mOutgoingPackageId);
  Wire::appendGreetingResponse(mData, requestId, hx::time::DateTime::Current());
}

namespace {

// Hands an answer's id and stamp to the flow control, or refuses it.
void takeAnswer(Adapter& adapter, hx::mem::MemoryAtomList& payload,
                hx::ErrorID (*take)(hx::mem::MemoryAtomList&, Wire::Receipt*), const char* what)
{
  Wire::Receipt receipt;
  if (take(payload, &receipt) != hx::NoError) {
    adapter.failProtocol(hx::sl_DataContentError, what);
    return;
  }
  adapter.onReceipt(receipt.packageId, receipt.stamp);
}

}  // namespace

void IntialGreetingResponse::process(hx::mem::MemoryAtomList& payload)
{
  takeAnswer(mAdapter, payload, &Wire::takeGreetingResponse, "a short greeting response");
}

void PartlyMessageEvent::process(hx::mem::MemoryAtomList& payload)
{
  if (!mAdapter.appendToIncomingMsg(payload)) return;
  mAdapter.addFrontAndProcess(createAcknowledge(mAdapter, mIncomingPackageId));
}

void FinalMessageEvent::process(hx::mem::MemoryAtomList& payload)
{
  if (!mAdapter.completeIncomingMsg(payload)) return;
  mAdapter.addFrontAndProcess(createAcknowledge(mAdapter, mIncomingPackageId));
  overhandDataToSubscriber(payload);
}

void PackageAcknowledge::set(std::uint16_t packageId)
{
  mIncomingPackageId = packageId;
  mOutgoingPackageId = mAdapter.nextPackageID();
  Wire::appendHeader_v1(mData, Wire::CMD_ACKNOWLEDGE, Wire::cAcknowledgeSize, mOutgoingPackageId);
  Wire::appendAcknowledge(mData, packageId, hx::time::DateTime::Current());
}

void PackageAcknowledge::process(hx::mem::MemoryAtomList& payload)
{
  takeAnswer(mAdapter, payload, &Wire::takeAcknowledge, "a short acknowledgement");
}

}  // namespace sl
