#include "StringTokenizer.h"

namespace hx {

StringTokenizer::StringTokenizer(const std::string& text, const std::string& delimiter)
{
  if (text.empty() || delimiter.empty()) return;
  mRest = text;
  mDelimiter = delimiter;
  RemoveSeqDelim();
  RemoveLeadDelim();
  RemoveTrailDelim();
}

std::string StringTokenizer::next()
{
  if (mRest.empty()) return {};
  const size_t p = GetPos(0);
  std::string token = mRest.substr(0, p);
  // The token and the delimiter's first character; the remaining characters
  // of a longer delimiter go with RemoveLeadDelim.
  mRest.erase(0, p + 1);
  RemoveLeadDelim();
  return token;
}

std::string StringTokenizer::at(unsigned long count)
{
  std::string token;
  for (unsigned long i = 0; i < count; ++i) token = next();
  return token;
}

unsigned long StringTokenizer::GetPos(unsigned long pos) const
{
  const size_t found = mDelimiter.empty() ? std::string::npos : mRest.find(mDelimiter, pos);
  return found == std::string::npos ? mRest.size() : found;
}

void StringTokenizer::RemoveSeqDelim()
{
  const size_t n = mDelimiter.size();
  for (size_t found = mRest.find(mDelimiter); found != std::string::npos; found = mRest.find(mDelimiter, found + n)) {
    while (mRest.compare(found + n, n, mDelimiter) == 0) mRest.erase(found + n, n);
  }
}

void StringTokenizer::RemoveLeadDelim()
{
  if (mDelimiter.empty()) return;
  if (mRest.compare(0, mDelimiter.size(), mDelimiter) == 0) mRest.erase(0, mDelimiter.size());
  if (mDelimiter.size() < 2) return;
  for (const char c : mDelimiter)
    if (!mRest.empty() && mRest.front() == c) mRest.erase(0, 1);
}

void StringTokenizer::RemoveTrailDelim()
{
  if (mDelimiter.empty()) return;
  const size_t last = mRest.rfind(mDelimiter);
  if (last != std::string::npos) {
    if (last + mDelimiter.size() != mRest.size()) return;
    mRest.erase(last);
  }
  if (mDelimiter.size() < 2) return;
  for (const char c : mDelimiter) {
    const size_t pos = mRest.rfind(c);
    if (pos == std::string::npos) continue;
    if (pos + 1 != mRest.size()) return;
    mRest.erase(pos);
  }
}

}  // namespace hx
