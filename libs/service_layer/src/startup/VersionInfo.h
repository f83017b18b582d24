#pragma once
// tirem::VersionInfo: the four-part version (major, minor, build, revision)
// of a program, component or package, as the update and tool descriptions,
// the server and the product repository name it. It reads a version from
// text, fills missing parts for use as a lower or an upper bound of a range,
// prints itself and orders versions.
//
// A part of -1 is unset. All four parts -1: unset (after reset or after
// reading a text without numbers); all four 0: any version, written "*", the
// wildcard of a range bound; all four 0 or greater: valid.
//
// A plain value without a lock; copies may be used on any thread.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tirem {

class VersionInfo {
public:
  // All four parts unset.
  VersionInfo();
  // initMin of the text; a null text reads as the empty text.
  VersionInfo(const char* text);

  // Sets the parts from a text: all unset first; a text that is "*" after
  // trimming blanks gives all parts 0; otherwise up to four decimal numbers
  // separated by single full stops, each optionally preceded by white space,
  // are read in turn. Reading stops at the first piece that does not fit, so
  // the parts not reached stay unset and anything after the fourth number is
  // ignored. Each number keeps its low 32 bits as a signed value: a number
  // above 2147483647 becomes negative. Never fails.
  void readVersion(const std::string& text);
  // readVersion, then unset minor, build and revision parts become 0
  // (initMin) or 2147483647 (initMax). An unset major part stays unset.
  void initMin(const std::string& text);
  void initMax(const std::string& text);
  static VersionInfo createMinVersion(const std::string& text);
  static VersionInfo createMaxVersion(const std::string& text);

  // Sets part `index` (0 major, 1 minor, 2 build, 3 revision) to the value's
  // low 32 bits; an index above 3 changes nothing.
  void set(unsigned index, unsigned value);
  // All four parts unset.
  void reset();
  // Gives the vector exactly the four parts in order; null is ignored.
  void copy(std::vector<int>* parts) const;

  // "*" when all four parts are 0, else the four parts as "%i.%i.%i.%i"
  // (an unset part prints as -1).
  std::string asString() const;
  // The four numbers as "%i.%i.%i.%i", without the wildcard rule.
  static std::string asString(int major, int minor, int build, int revision);

  bool isAny() const;
  bool isValid() const;
  // Valid, and at least one part greater than 0.
  bool isPrecise() const;
  // Compares major, minor, build and revision in turn as signed numbers; the
  // first that differs decides. Unset parts and the wildcard compare as the
  // numbers they hold, so callers that mean "any" test isAny first.
  bool less(const VersionInfo& other) const;

private:
  // readVersion of the text.
  void readParts(std::string_view text);
  void fillUnset(std::int32_t value);

  std::int32_t mParts[4];
};

// A version range, the lower bound first.
using VersionRange = std::pair<VersionInfo, VersionInfo>;

// Writes asString().
std::ostream& operator<<(std::ostream& os, const VersionInfo& version);

}  // namespace tirem
