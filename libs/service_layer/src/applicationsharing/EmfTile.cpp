#include "applicationsharing/EmfTile.h"

#include "ClassVersion.h"
#include "deflate/CompressState.h"
#include "deflate/CompressStateSingleton.h"
#include "log/FullLog.h"

#include <zlib.h>

#include <array>

namespace service {
namespace {

using Head = std::array<unsigned char, EmfTile::kInnerHeadBytes>;

void put16(unsigned char* at, std::int32_t value)
{
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

void put32(unsigned char* at, std::uint32_t value)
{
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::int32_t get16(const unsigned char* at) { return static_cast<std::int16_t>(at[0] | (at[1] << 8)); }

std::uint32_t get32(const unsigned char* at)
{
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t(at[3]) << 24);
}

// One corner's 12 bytes: parts and offsets as 16 bits, then the anchors.
void putCorner(unsigned char* at, const hx::RelativeCorner& corner)
{
  put16(at, corner.xShare);
  put16(at + 2, corner.yShare);
  put16(at + 4, corner.xOffset);
  put16(at + 6, corner.yOffset);
  put32(at + 8, static_cast<std::uint32_t>(corner.yPos));
  put32(at + 12, static_cast<std::uint32_t>(corner.xPos));
}

hx::RelativeCorner getCorner(const unsigned char* at)
{
  hx::RelativeCorner corner;
  corner.xShare = get16(at);
  corner.yShare = get16(at + 2);
  corner.xOffset = get16(at + 4);
  corner.yOffset = get16(at + 6);
  corner.yPos = static_cast<hx::RelativeCorner::Y_Pos>(get32(at + 8));
  corner.xPos = static_cast<hx::RelativeCorner::X_Pos>(get32(at + 12));
  return corner;
}

}  // namespace

void EmfTile::reflectClass(sl::ClassRecipe<EmfTile>& recipe)
{
  static sl::ClassVersion version(sl::ClassVersion::Type(64), "EmfTile", "Revision: 1.29 $", "Revision: 1.29 $");
  recipe.record()->mClassVersion = &version;
  recipe.property("mAdapter", &EmfTile::mAdapter);
}

EmfTile::EmfTile(const EmfTile& other)
    : sl::IProperty(other),
      mPlacement(other.mPlacement),
      mCarriedByte(other.mCarriedByte),
      mDrawingFlag(other.mDrawingFlag),
      mEmf(other.mEmf),
      mAdapter(other.mAdapter)
{
}

EmfTile& EmfTile::operator=(const EmfTile& other)
{
  if (this == &other) return *this;
  mPlacement = other.mPlacement;
  mCarriedByte = other.mCarriedByte;
  mDrawingFlag = other.mDrawingFlag;
  mEmf = other.mEmf;
  // A view of the other's bytes: assigning the list itself would hand over
  // its very slices, so that one tile's next encoding changed the other.
  mAdapter = hx::mem::MemoryAtomList(other.mAdapter);
  return *this;
}

EmfTile::~EmfTile() = default;

const sl::TypeInfo* EmfTile::initTypeInfo() const { return getStaticTypeInfo(); }

void EmfTile::reset()
{
  mPlacement = hx::RelativeRectRegion();
  mCarriedByte = 0;
  mDrawingFlag = false;
  mEmf = hx::EmfPtr();
}

void EmfTile::serialize(hx::mem::MemoryAtomList& out) const
{
  Head head{};
  putCorner(head.data(), mPlacement.topLeft);
  putCorner(head.data() + 16, mPlacement.bottomRight);
  head[32] = mCarriedByte;
  head[33] = mDrawingFlag ? 1 : 0;
  hx::mem::MemoryAtomList inner(head.data(), 34);
  if (mEmf) {
    mEmf->serialize(inner);
  } else {
    const unsigned char none[4] = {0, 0, 0, 0};
    inner.push_back(none, sizeof none);
  }
  const std::uint32_t rawSize = inner.size();

  // Every tile is a stream of its own, so that any tile inflates alone.
  hx::CompressState* state = hx::CompressStateSingleton::get();
  state->releaseCompressionStates();
  state->initializeCompressionStates(1);
  state->deflate(inner);

  unsigned char sizes[8];
  put32(sizes, rawSize);
  put32(sizes + 4, inner.size());
  out.push_back(sizes, sizeof sizes);
  out.push_back(inner);
}

hx::ErrorID EmfTile::deserialize(hx::mem::MemoryAtomList& in)
{
  reset();
  unsigned char sizes[8];
  if (in.size() < sizeof sizes) {
    HX_LOG(hx::LogError) << "EmfTile: " << in.size() << " bytes are too few for a tile";
    in.pop_front(in.size());
    return hx::sl_DataContentError;
  }
  in.pop_front(sizes, sizeof sizes);
  const std::uint32_t rawSize = get32(sizes);
  const std::uint32_t packedSize = get32(sizes + 4);
  if (packedSize > in.size()) {
    // Nothing after this point can be framed any more.
    HX_LOG(hx::LogError) << "EmfTile: announces " << packedSize << " deflated bytes, " << in.size() << " are there";
    in.pop_front(in.size());
    return hx::sl_DataContentError;
  }
  hx::mem::MemoryAtomList inner;
  in.pop_front(inner, packedSize);
  if (rawSize < kInnerHeadBytes || rawSize > kMaxInnerBytes) {
    HX_LOG(hx::LogError) << "EmfTile: an inner block of " << rawSize << " bytes is refused";
    return hx::sl_DataContentError;
  }

  hx::CompressState* state = hx::CompressStateSingleton::get();
  if (state->initializeDecompressionStates(14) != Z_OK) return hx::dl_CompressionError;
  // The bound stops an inflate that would run past the announced size.
  if (inner.decompress(state->stream, static_cast<int>(packedSize), rawSize) != hx::NoError ||
      inner.size() != rawSize) {
    HX_LOG(hx::LogError) << "EmfTile: the block does not inflate to the announced " << rawSize << " bytes";
    return hx::sl_DataContentError;
  }

  Head head;
  inner.pop_front(head.data(), kInnerHeadBytes);
  const std::uint32_t emfLength = get32(head.data() + 34);
  if (emfLength > inner.size()) {
    HX_LOG(hx::LogError) << "EmfTile: announces a metafile of " << emfLength << " bytes, " << inner.size()
                         << " are there";
    return hx::sl_DataContentError;
  }
  hx::mem::MemoryAtomList emfBytes(head.data() + 34, 4);
  inner.pop_front(emfBytes, emfLength);
  hx::EmfPtr emf(new hx::Emf);
  if (emf->deserialize(emfBytes) != hx::NoError) return hx::sl_DataContentError;

  mPlacement.topLeft = getCorner(head.data());
  mPlacement.bottomRight = getCorner(head.data() + 16);
  mCarriedByte = head[32];
  mDrawingFlag = head[33] != 0;
  mEmf = emf;
  return hx::NoError;
}

void EmfTile::serialize(sl::Message& message) const
{
  mAdapter = hx::mem::MemoryAtomList();
  serialize(mAdapter);
  sl::IProperty::serialize(message);
}

sl::ISerializable* EmfTile::deserialize(sl::Message& message)
{
  mAdapter = hx::mem::MemoryAtomList();
  sl::ISerializable* result = sl::IProperty::deserialize(message);
  deserialize(mAdapter);
  return result;
}

}  // namespace service
