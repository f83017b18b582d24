#include "bitmap_compression/PaletteUpdate.h"

#include "log/FullLog.h"

#include <vector>

namespace service::bmp_processing {

namespace {

void appendColor(std::vector<unsigned char>& out, std::uint32_t colour)
{
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(colour >> (8 * i)));
}

// A bounded reader over the copied bytes: every take checks what is left.
class Bytes {
public:
  Bytes(const unsigned char* data, unsigned size) : mData(data), mSize(size) {}
  bool take(std::uint8_t& value)
  {
    if (mAt + 1 > mSize) return false;
    value = mData[mAt++];
    return true;
  }
  bool take(std::uint32_t& value)
  {
    if (mAt + 4 > mSize) return false;
    value = static_cast<std::uint32_t>(mData[mAt]) | static_cast<std::uint32_t>(mData[mAt + 1]) << 8 |
            static_cast<std::uint32_t>(mData[mAt + 2]) << 16 | static_cast<std::uint32_t>(mData[mAt + 3]) << 24;
    mAt += 4;
    return true;
  }
  unsigned used() const { return mAt; }

private:
  const unsigned char* mData;
  unsigned mSize;
  unsigned mAt = 0;
};

// Enters colours under slots that follow the given steps (one step per
// entry), in order; a repeated slot keeps its last colour.
bool readColors(Bytes& in, const std::vector<std::uint8_t>& steps, PaletteUpdate::ColorMap& map)
{
  std::uint8_t slot = 0;
  for (std::uint8_t step : steps) {
    std::uint32_t colour = 0;
    if (!in.take(colour)) return false;
    slot = static_cast<std::uint8_t>(slot + step);
    map[slot] = colour;
  }
  return true;
}

bool parse(Bytes& in, PaletteUpdate& record)
{
  // Section 1: one step per entry.
  std::uint8_t count = 0;
  if (!in.take(count)) return false;
  std::vector<std::uint8_t> steps(count);
  for (std::uint8_t& step : steps)
    if (!in.take(step)) return false;
  if (!readColors(in, steps, record.mFirstMap)) return false;

  // Section 2: runs of equal steps that must cover the entry count.
  std::uint8_t runs = 0;
  if (!in.take(count) || !in.take(runs)) return false;
  steps.clear();
  for (unsigned r = 0; r < runs; ++r) {
    std::uint8_t step = 0, length = 0;
    if (!in.take(step) || !in.take(length)) return false;
    for (unsigned i = 0; i < length && steps.size() < count; ++i) steps.push_back(step);
  }
  if (steps.size() < count) return false;
  if (!readColors(in, steps, record.mSecondMap)) return false;

  // Section 3.
  std::uint8_t pairs = 0;
  if (!in.take(pairs)) return false;
  for (unsigned p = 0; p < pairs; ++p) {
    std::uint8_t from = 0, to = 0;
    if (!in.take(from) || !in.take(to)) return false;
    record.mMerges.emplace_back(from, to);
  }
  return true;
}

}  // namespace

void PaletteUpdate::reflectClass(sl::ClassRecipe<PaletteUpdate>& recipe)
{
  recipe.property("mAdapter", &PaletteUpdate::mAdapter);
}

PaletteUpdate::PaletteUpdate(const PaletteUpdate& other)
    : sl::IProperty(other), mFirstMap(other.mFirstMap), mSecondMap(other.mSecondMap), mMerges(other.mMerges)
{
}

PaletteUpdate& PaletteUpdate::operator=(const PaletteUpdate& other)
{
  mFirstMap = other.mFirstMap;
  mSecondMap = other.mSecondMap;
  mMerges = other.mMerges;
  return *this;
}

const sl::TypeInfo* PaletteUpdate::initTypeInfo() const { return getStaticTypeInfo(); }

void PaletteUpdate::serialize(hx::mem::MemoryAtomList& out) const
{
  std::vector<unsigned char> bytes;
  bytes.reserve(16 + 5 * mFirstMap.size() + 6 * mSecondMap.size() + 2 * mMerges.size());

  bytes.push_back(static_cast<unsigned char>(mFirstMap.size()));
  std::uint32_t previous = 0;
  for (const auto& [slot, colour] : mFirstMap) {
    bytes.push_back(static_cast<unsigned char>(slot - previous));
    previous = slot;
  }
  for (const auto& entry : mFirstMap) appendColor(bytes, entry.second);

  // Runs of equal steps; the run count goes in front of them once known.
  bytes.push_back(static_cast<unsigned char>(mSecondMap.size()));
  const std::size_t runCountAt = bytes.size();
  bytes.push_back(0);
  unsigned runs = 0;
  std::uint8_t runStep = 0, runLength = 0;
  previous = 0;
  for (const auto& entry : mSecondMap) {
    const auto step = static_cast<std::uint8_t>(entry.first - previous);
    if (step != runStep && runLength != 0) {
      bytes.push_back(runStep);
      bytes.push_back(runLength);
      ++runs;
      runLength = 0;
    }
    runStep = step;
    ++runLength;
    previous = entry.first;
  }
  if (runLength != 0) {
    bytes.push_back(runStep);
    bytes.push_back(runLength);
    ++runs;
  }
  bytes[runCountAt] = static_cast<unsigned char>(runs);
  for (const auto& entry : mSecondMap) appendColor(bytes, entry.second);

  bytes.push_back(static_cast<unsigned char>(mMerges.size()));
  for (const auto& [from, to] : mMerges) {
    bytes.push_back(from);
    bytes.push_back(to);
  }
  out.push_back(bytes.data(), static_cast<unsigned>(bytes.size()));
}

bool PaletteUpdate::deserialize(hx::mem::MemoryAtomList& in)
{
  clear();
  // The form is parsed from a copy of its greatest possible length, so a
  // refused form leaves the buffer as it was and nothing past its end is read.
  std::vector<unsigned char> copy(kMaxByteFormSize);
  const unsigned available = in.copy_front(copy.data(), kMaxByteFormSize);
  Bytes reader(copy.data(), available);
  if (!parse(reader, *this)) {
    clear();
    return false;
  }
  in.pop_front(reader.used());
  return true;
}

void PaletteUpdate::serialize(sl::Message& message) const
{
  mAdapter = hx::mem::MemoryAtomList();
  serialize(mAdapter);
  sl::IProperty::serialize(message);
}

sl::ISerializable* PaletteUpdate::deserialize(sl::Message& message)
{
  mAdapter = hx::mem::MemoryAtomList();
  sl::ISerializable* result = sl::IProperty::deserialize(message);
  if (!deserialize(mAdapter)) {
    HX_LOG(hx::LogError) << "PaletteUpdate: the palette update carries no valid byte form";
  }
  return result;
}

void PaletteUpdate::clear()
{
  mFirstMap.clear();
  mSecondMap.clear();
  mMerges.clear();
}

}  // namespace service::bmp_processing
