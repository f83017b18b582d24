#include "threading/unix/ProcessText.h"

#include <cerrno>

namespace hx::threading::detail {
namespace {
std::string trimChar(const std::string& text, char c)
{
  const auto first = text.find_first_not_of(c);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(c) - first + 1);
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string fileNamePart(const std::string& path)
{
  std::string p = path;
  if (!p.empty() && p.back() == '/') p.pop_back();
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string removeQuotationMarks(const std::string& text) { return trimChar(trimChar(text, '"'), '\''); }

std::string addQuotationMarks(const std::string& text)
{
  if (text.empty()) return text;
  return "\"" + removeQuotationMarks(text) + "\"";
}

std::string expandEnvironmentStrings(const std::string& text) { return text; }

ErrorID lastOsError(ErrorID fallback)
{
  // Every operating-system failure is an error; the finer mapping of errno
  // numbers belongs to the program-wide error table.
  return errno == 0 ? fallback : hx_UnknownOsError;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

}  // namespace hx::threading::detail
