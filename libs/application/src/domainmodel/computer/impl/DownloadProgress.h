#pragma once
// application::dm::DownloadProgress: the share of a download received, in
// per cent, as the update objects report it to their progress displays.
// The update service reports a total of 0 (or less) while it does not know
// the size yet; 100 / total x received would then be infinite or not a
// number, which an int conversion turns into garbage. Such a total gives 0,
// and a count beyond the total gives 100. A plain function; any thread.
namespace application::dm {

class DownloadProgress {
public:
  // 0 to 100, computed in double precision.
  static double percent(long long received, long long total);
};

}  // namespace application::dm
