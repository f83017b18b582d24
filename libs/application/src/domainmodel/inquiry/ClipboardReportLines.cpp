#include "domainmodel/inquiry/ClipboardReportLines.h"

#include "Utf8Characters.h"

namespace application::dm {
namespace {

constexpr std::size_t cAuthorColumns = 40;

}  // namespace

void writeReportLine(std::ostream& out, const std::string& author, const std::string& text)
{
  // The field counts characters: a stream's field width counts bytes, which
  // would give a name with umlauts fewer columns than the others.
  const std::size_t length = hx::utf8Length(author);
  out << author;
  if (length < cAuthorColumns) out << std::string(cAuthorColumns - length, ' ');
  out << text << '\n';
}

}  // namespace application::dm
