#pragma once
// hx::StringTokenizer hands out the fields of a text one at a time, separated
// by a delimiter string (object paths by "/", word lists by " ", value lists
// by ";"). It consumes: each token taken is removed from the rest it holds.
// Runs of delimiters count as one and a delimiter at either end is dropped, so
// with a one-character delimiter no token is empty. An empty text or an empty
// delimiter gives no token at all. Not thread-safe; use from one thread.
#include <string>

namespace hx {

class StringTokenizer {
public:
  StringTokenizer(const std::string& text, const std::string& delimiter);

  // The next token, removed from the rest; empty when none is left.
  std::string next();
  bool hasTokensLeft() const { return !mRest.empty(); }
  // The part of the text not yet handed out.
  std::string GetTail() const { return mRest; }
  // Takes `count` tokens and returns the last of them; empty for 0.
  std::string at(unsigned long count);
  // Position of the first delimiter in the rest at or after `pos`, or the
  // length of the rest when there is none.
  unsigned long GetPos(unsigned long pos) const;

private:
  void RemoveSeqDelim();
  void RemoveLeadDelim();
  void RemoveTrailDelim();

  std::string mRest;
  std::string mDelimiter;
};

}  // namespace hx
