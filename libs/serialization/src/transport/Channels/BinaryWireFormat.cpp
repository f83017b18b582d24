#include "transport/Channels/BinaryWireFormat.h"

#include "mem/MemoryAtomList.h"

namespace sl {
namespace {

void putLittle(unsigned char* at, std::uint64_t value, unsigned bytes)
{
  for (unsigned i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getLittle(const unsigned char* at, unsigned bytes)
{
  std::uint64_t value = 0;
  for (unsigned i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

void putStamp(unsigned char* at, const hx::time::DateTime& stamp)
{
  putLittle(at, static_cast<std::uint64_t>(stamp.seconds()), 8);
  putLittle(at + 8, stamp.milliseconds(), 2);
}

hx::time::DateTime getStamp(const unsigned char* at)
{
  return hx::time::DateTime(static_cast<std::int64_t>(getLittle(at, 8)),
                            static_cast<std::uint32_t>(getLittle(at + 8, 2)));
}

}  // namespace

bool BinaryWireFormat::isKnownPackage(std::uint32_t word)
{
  const unsigned version = versionFrom(word);
  if (version == 0) return true;
  if (version != 1) return false;
  const unsigned command = commandFrom(word);
  return command == CMD_FULL_MESSAGE || (command >= CMD_GREETING_REQUEST && command <= CMD_ACKNOWLEDGE);
}

void BinaryWireFormat::appendHeader_v1(hx::mem::MemoryAtomList& out, unsigned command, unsigned payloadSize,
                                       std::uint16_t packageId)
{
  const unsigned char header[6] = {1,
                                   static_cast<unsigned char>(command),
                                   static_cast<unsigned char>(payloadSize >> 8),
                                   static_cast<unsigned char>(payloadSize),
                                   static_cast<unsigned char>(packageId >> 8),
                                   static_cast<unsigned char>(packageId)};
  out.push_back(header, sizeof header);
}

void BinaryWireFormat::prependHeader_v0(hx::mem::MemoryAtomList& package, std::uint32_t payloadSize)
{
  const unsigned char header[4] = {static_cast<unsigned char>(payloadSize >> 24),
                                   static_cast<unsigned char>(payloadSize >> 16),
                                   static_cast<unsigned char>(payloadSize >> 8),
                                   static_cast<unsigned char>(payloadSize)};
  package.push_front(header, sizeof header);
}

std::uint32_t BinaryWireFormat::readBigEndian32(hx::mem::MemoryAtomList& in)
{
  unsigned char b[4] = {};
  in.pop_front(b, 4);
  return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

std::uint16_t BinaryWireFormat::readBigEndian16(hx::mem::MemoryAtomList& in)
{
  unsigned char b[2] = {};
  in.pop_front(b, 2);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

void BinaryWireFormat::appendGreetingResponse(hx::mem::MemoryAtomList& out, std::uint16_t requestId,
                                              const hx::time::DateTime& stamp)
{
  unsigned char payload[cGreetingResponseSize];
  putLittle(payload, requestId, 2);
  payload[2] = 1;
  putStamp(payload + 3, stamp);
  out.push_back(payload, sizeof payload);
}

void BinaryWireFormat::appendAcknowledge(hx::mem::MemoryAtomList& out, std::uint16_t packageId,
                                         const hx::time::DateTime& stamp)
{
  unsigned char payload[cAcknowledgeSize];
  putLittle(payload, packageId, 2);
  putStamp(payload + 2, stamp);
  out.push_back(payload, sizeof payload);
}

hx::ErrorID BinaryWireFormat::takeGreetingResponse(hx::mem::MemoryAtomList& payload, Receipt* receipt)
{
  return takeReceipt(payload, cGreetingResponseSize, 3, receipt);
}

hx::ErrorID BinaryWireFormat::takeAcknowledge(hx::mem::MemoryAtomList& payload, Receipt* receipt)
{
  return takeReceipt(payload, cAcknowledgeSize, 2, receipt);
}

hx::ErrorID BinaryWireFormat::takeReceipt(hx::mem::MemoryAtomList& payload, unsigned size, unsigned stampAt,
                                          Receipt* receipt)
{
  if (payload.size() < size) return hx::sl_DataContentError;
  unsigned char bytes[cGreetingResponseSize];
  payload.pop_front(bytes, size);
  payload.pop_front(payload.size());
  receipt->packageId = static_cast<std::uint16_t>(getLittle(bytes, 2));
  receipt->stamp = getStamp(bytes + stampAt);
  return hx::NoError;
}

void BinaryWireFormat::appendBodyHeader(hx::mem::MemoryAtomList& out, const BodyHeader& header)
{
  unsigned char bytes[cBodyHeaderSize];
  putLittle(bytes, header.xmlSize, 4);
  putLittle(bytes + 4, header.storedSize, 4);
  bytes[8] = static_cast<unsigned char>(header.priority);
  out.push_back(bytes, sizeof bytes);
}

hx::ErrorID BinaryWireFormat::takeBodyHeader(hx::mem::MemoryAtomList& body, bool inflates, BodyHeader* header,
                                             std::uint32_t maxXmlSize)
{
  if (body.size() < cBodyHeaderSize) return hx::sl_DataContentError;
  unsigned char bytes[cBodyHeaderSize];
  body.copy_front(bytes, sizeof bytes);
  BodyHeader found;
  found.xmlSize = static_cast<std::uint32_t>(getLittle(bytes, 4));
  found.storedSize = static_cast<std::uint32_t>(getLittle(bytes + 4, 4));
  found.priority = bytes[8];
  if (found.priority >= cPriorities) return hx::sl_DataContentError;
  if (found.storedSize > body.size() - cBodyHeaderSize) return hx::sl_DataContentError;
  if (found.xmlSize >= maxXmlSize) return hx::sl_DataContentError;
  const bool inflated = inflates && compressionPaysOff(found.xmlSize);
  if (!inflated && found.storedSize != found.xmlSize) return hx::sl_DataContentError;
  body.pop_front(cBodyHeaderSize);
  *header = found;
  return hx::NoError;
}

}  // namespace sl
