#include "domainmodel/inquiry/ClipboardReportLines.h"

#include <iomanip>

namespace application::dm {

void writeReportLine(std::ostream& out, const std::string& author, const std::string& text)
{
  out << std::left << std::setw(40) << author << std::setw(0) << text << '\n';
}

}  // namespace application::dm
