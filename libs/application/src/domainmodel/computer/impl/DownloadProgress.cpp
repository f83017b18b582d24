#include "domainmodel/computer/impl/DownloadProgress.h"

#include <algorithm>

namespace application::dm {

double DownloadProgress::percent(long long received, long long total)
{
  if (total <= 0) return 0.0;
  const double share = 100.0 / static_cast<double>(total) * static_cast<double>(received);
  return std::clamp(share, 0.0, 100.0);
}

}  // namespace application::dm
