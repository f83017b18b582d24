#pragma once
// service::Output: the kept output of a remote process, its entries by id.
// add numbers them 0, 1, 2, ... (the newest id plus 1, also after trim has
// dropped the oldest); an Output taken from another (subout, or one
// received from the other end) may hold any subset of ids.
//
// Written as the complex value "Output": the version "1.0", then the
// entries as an array of (id, SingleOutput) pairs in id order, so
// [["1.0",[[0,["1.0",0,"StdOut","hi"]]]]] in a JSON message. Reading
// empties the map first and keeps the first of two entries with the same
// id; bad input throws the message's error.
//
// A value; no lock.
#include "presentation/ISerializable.h"
#include "remote_process/SingleOutput.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

namespace service {

class Output : public sl::ISerializable {
public:
  // The id answered by first and current of an empty Output.
  static constexpr std::uint32_t cNoId = 0xFFFFFFFFu;
  using Lines = std::map<std::uint32_t, SingleOutput>;

  // Appends an entry (id 0 when empty, else the newest id plus 1) and
  // returns its id.
  std::uint32_t add(ChannelType channel, std::string text);
  // The entries with from <= id <= to; empty when from > to.
  Output subout(std::uint32_t from, std::uint32_t to) const;
  // Drops the oldest entries until at most `max` remain.
  void trim(std::uint32_t max);

  std::uint32_t first() const;
  std::uint32_t current() const;
  std::size_t number_lines() const { return mLines.size(); }
  // The same number of entries, pairwise equal in id, channel and text.
  bool equals(const Output& other) const;
  static std::string version() { return "1.0"; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

  // The texts of all entries in id order, back to back.
  std::ostream& operator<<(std::ostream& os) const;

  Lines mLines;
};

std::ostream& operator<<(std::ostream& os, const Output& output);

}  // namespace service
