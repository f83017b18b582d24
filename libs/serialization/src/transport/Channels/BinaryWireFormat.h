#pragma once
// sl::BinaryWireFormat: the bytes of the binary channel. A package starts
// with a big-endian header word: below 0x01000000 it is a version-0 package
// whose word is the payload size; otherwise byte 3 is the version, byte 2
// the command and the low 16 bits the payload size, and a big-endian 16-bit
// package id follows. A message travels as a body: XML size, stored size
// (both 32-bit little-endian), the priority byte, the stored XML part, then
// the binary part to the end. The two answers carry little-endian ids and
// wall-clock stamps.
//
// Thread rule: stateless functions; any thread.
//
// Bad input: the readers check every length against what is there and
// against cMaxMessageBytes and return sl_DataContentError (nothing taken)
// for a short, inconsistent or oversized input.
#include "ErrorID.h"
#include "presentation/TransportProperties.h"
#include "time/DateTime.h"

#include <cstdint>

namespace hx::mem {
class MemoryAtomList;
}

namespace sl {

class BinaryWireFormat {
public:
  enum Command : unsigned {
    CMD_FULL_MESSAGE = 0,
    CMD_GREETING_REQUEST = 2,
    CMD_GREETING_RESPONSE = 3,
    CMD_PARTLY_MESSAGE = 4,
    CMD_FINAL_MESSAGE = 5,
    CMD_ACKNOWLEDGE = 6,
  };

  static constexpr std::uint32_t cVersion1Word = 0x01000000u;
  static constexpr std::uint32_t cMaxVersion0Payload = 0x00FFFFFFu;
  static constexpr unsigned cPartSize = 2048;
  static constexpr unsigned cBodyHeaderSize = 9;
  static constexpr unsigned cGreetingResponseSize = 13;
  static constexpr unsigned cAcknowledgeSize = 12;
  static constexpr unsigned cCompressionThreshold = 35;
  static constexpr std::uint16_t cNoPackageId = 0xFFFF;
  static constexpr int cPriorities = 9;
  static constexpr PriorityLevel cControlPriority = 7;
  // No message of the system comes near it; the announced XML size, a
  // reassembled body and the messages held for a subscriber stay below it.
  static constexpr std::uint32_t cMaxMessageBytes = 64u * 1024 * 1024;

  static unsigned versionFrom(std::uint32_t word) { return word >> 24; }
  static unsigned commandFrom(std::uint32_t word) { return word < cVersion1Word ? 0 : (word >> 16) & 0xFF; }
  static unsigned packageSizeFrom(std::uint32_t word) { return word < cVersion1Word ? word : word & 0xFFFF; }
  static bool compressionPaysOff(std::uint32_t xmlSize) { return xmlSize > cCompressionThreshold; }
  // A version and command the receiver knows: version 0, or version 1 with
  // a command of 0 or 2 to 6.
  static bool isKnownPackage(std::uint32_t word);

  // Appends the version-1 header word and the id; the payload size must
  // fit 16 bits.
  static void appendHeader_v1(hx::mem::MemoryAtomList& out, unsigned command, unsigned payloadSize,
                              std::uint16_t packageId);
  // Puts the version-0 header word (the size, below 0x01000000) in front.
  static void prependHeader_v0(hx::mem::MemoryAtomList& package, std::uint32_t payloadSize);
  static std::uint32_t readBigEndian32(hx::mem::MemoryAtomList& in);
  static std::uint16_t readBigEndian16(hx::mem::MemoryAtomList& in);

  // The answers' payloads.
  static void appendGreetingResponse(hx::mem::MemoryAtomList& out, std::uint16_t requestId,
                                     const hx::time::DateTime& stamp);
  static void appendAcknowledge(hx::mem::MemoryAtomList& out, std::uint16_t packageId,
                                const hx::time::DateTime& stamp);
  struct Receipt {
    std::uint16_t packageId = cNoPackageId;
    hx::time::DateTime stamp;
  };
  // Take the answer out of a payload of at least its size (extra bytes are
  // dropped); sl_DataContentError when it is shorter.
  static hx::ErrorID takeGreetingResponse(hx::mem::MemoryAtomList& payload, Receipt* receipt);
  static hx::ErrorID takeAcknowledge(hx::mem::MemoryAtomList& payload, Receipt* receipt);

  struct BodyHeader {
    std::uint32_t xmlSize = 0;
    std::uint32_t storedSize = 0;
    PriorityLevel priority = 0;
  };
  static void appendBodyHeader(hx::mem::MemoryAtomList& out, const BodyHeader& header);
  // Takes the 9 header bytes of a body. sl_DataContentError, nothing
  // taken, for a body under 9 bytes, a stored part longer than the rest, a
  // priority above 8, an XML size at or above maxXmlSize, or stored
  // bytes that cannot be the XML part itself (stored size differs from the
  // XML size where nothing is inflated).
  static hx::ErrorID takeBodyHeader(hx::mem::MemoryAtomList& body, bool inflates, BodyHeader* header,
                                    std::uint32_t maxXmlSize = cMaxMessageBytes);

private:
  // An answer of `size` bytes (at most 13) with its stamp at `stampAt`.
  static hx::ErrorID takeReceipt(hx::mem::MemoryAtomList& payload, unsigned size, unsigned stampAt,
                                 Receipt* receipt);
};

}  // namespace sl
