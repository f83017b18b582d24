// The update service: requests one after another in arrival order, results
// posted with their own lists, requests from result callbacks, cancelling,
// failed fetches and destruction, against the local service.
#include "update/UpdatePackageFixture.h"
#include "update/UpdateServiceImpl.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "transport/Url.h"

#include <string>
#include <vector>

namespace {

using service::UpdateService;
using service::UpdateServiceImpl;
using service::IUpdateComponent;
using service::testing::UpdatePackageFixture;

// The service with its queue in view.
class ViewedUpdateService : public UpdateServiceImpl {
public:
  using UpdateServiceImpl::mUpdaterInUse;
  using UpdateServiceImpl::mWorkQueue;
};

// One result as it arrived.
struct Result {
  std::string label;
  hx::ErrorID error;
  std::vector<std::string> paths;
};

class UpdateServiceTest : public UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<ViewedUpdateService>();
    made = registry->create(UpdateService::cServiceName);
    updates = static_cast<ViewedUpdateService*>(made.get());
    ASSERT_NE(updates, nullptr);
  }
  void TearDown() override
  {
    made.reset();
    UpdatePackageFixture::TearDown();
  }

  UpdateService::ResultCallback record(const std::string& label)
  {
    return [this, label](hx::ErrorID error, const std::vector<IUpdateComponent::EntryPoint>& entries) {
      Result result{label, error, {}};
      for (const auto& entry : entries) result.paths.push_back(entry.mPath);
      results.push_back(result);
    };
  }
  void findApps(const std::string& url, const std::string& label)
  {
    updates->findApps(tirem::guest, any(), sl::Url(url), record(label));
  }
  bool waitFor(std::size_t count)
  {
    return spinUntil([&] { return results.size() >= count; });
  }
  std::vector<std::string> labels() const
  {
    std::vector<std::string> found;
    for (const Result& result : results) found.push_back(result.label);
    return found;
  }
  // A description of the packages whose scripts are installed.
  std::string installed(const std::vector<std::string>& names, const std::string& file)
  {
    std::string packages;
    for (const std::string& name : names) {
      service::testing::writeFile(repository + name + "/15.0.0.3/run.sh",
                                  service::testing::scriptEntry("run.sh", "15.0.0.3").content);
      packages += package(name, name + ".zip");
    }
    return describe(packages, file);
  }

  // An update whose archive download hangs until it is cancelled.
  void startSlowUpdate()
  {
    serveArchive("slow.zip", "15.0.0.7");
    ASSERT_TRUE(script(R"("path":"/slow.zip","delayMs":20000)"));
    updates->updateApps(tirem::guest, any(), sl::Url(describe(package("slow", "slow.zip"), "slow.xml")),
                        record("slow"), {});
  }

  SmartPtr<service::Service> made;
  ViewedUpdateService* updates = nullptr;
  std::vector<Result> results;
};

TEST_F(UpdateServiceTest, RequestsRunInArrivalOrderEachWithItsOwnList)
{
  const std::string one = installed({"a"}, "one.xml");
  const std::string two = installed({"b", "c"}, "two.xml");
  const std::string none = describe("", "none.xml");
  const std::string urls[] = {one, two, none, one};
  // The number of waiting requests and whether one ran, when each result
  // came.
  std::vector<std::pair<std::size_t, std::int32_t>> seen;
  for (int i = 0; i < 4; ++i) {
    updates->findApps(tirem::guest, any(), sl::Url(urls[i]),
                      [this, i, &seen](hx::ErrorID error, const std::vector<IUpdateComponent::EntryPoint>& entries) {
                        seen.emplace_back(updates->mWorkQueue.size(), updates->mUpdaterInUse);
                        record(std::to_string(i))(error, entries);
                      });
  }
  EXPECT_TRUE(results.empty());  // never inside the call
  EXPECT_EQ(updates->mWorkQueue.size(), 3u);
  ASSERT_TRUE(waitFor(4));
  EXPECT_EQ(labels(), (std::vector<std::string>{"0", "1", "2", "3"}));
  EXPECT_EQ(results[0].paths, std::vector<std::string>{repository + "a/15.0.0.3/run.sh"});
  EXPECT_EQ(results[1].paths.size(), 2u);
  EXPECT_TRUE(results[2].paths.empty());
  EXPECT_EQ(results[3].paths, results[0].paths);
  // The next request was already running when a result arrived.
  const std::vector<std::pair<std::size_t, std::int32_t>> expected{{2, 1}, {1, 1}, {0, 1}, {0, 0}};
  EXPECT_EQ(seen, expected);
}

TEST_F(UpdateServiceTest, ARequestFromAResultCallbackRuns)
{
  const std::string url = installed({"a"}, "one.xml");
  std::int32_t busyAfterStart = -1;
  updates->findApps(tirem::guest, any(), sl::Url(url),
                    [&](hx::ErrorID error, const std::vector<IUpdateComponent::EntryPoint>& entries) {
                      record("outer")(error, entries);
                      findApps(url, "inner");
                      busyAfterStart = updates->mUpdaterInUse;
                    });
  ASSERT_TRUE(waitFor(2));
  EXPECT_EQ(busyAfterStart, 1);  // started at once
  EXPECT_EQ(labels(), (std::vector<std::string>{"outer", "inner"}));
  EXPECT_EQ(results[1].error, hx::NoError);
  EXPECT_EQ(results[1].paths.size(), 1u);
}

TEST_F(UpdateServiceTest, CancellingEndsTheDownloadAndTheWaitingRequestsFollow)
{
  // With nothing running, cancelling changes nothing.
  updates->cancelUpdates();
  const std::string url = installed({"a"}, "one.xml");
  startSlowUpdate();
  findApps(url, "first");
  findApps(url, "second");
  ASSERT_TRUE(spinUntil([&] { return requested("/slow.zip"); }));
  updates->cancelUpdates();
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(labels(), (std::vector<std::string>{"slow", "first", "second"}));
  EXPECT_EQ(results[0].error, hx::sl_ApplicationCancelsPackage);
  EXPECT_EQ(results[1].error, hx::NoError);
  EXPECT_EQ(results[2].paths.size(), 1u);
}

TEST_F(UpdateServiceTest, AFailedFetchIsPostedAndTheQueueMovesOn)
{
  const std::string url = installed({"a"}, "one.xml");
  ASSERT_TRUE(script(R"("path":"/gone.xml","status":404)"));
  findApps("", "empty");
  findApps(https("/gone.xml"), "gone");
  findApps(url, "good");
  ASSERT_TRUE(waitFor(3));
  EXPECT_EQ(labels(), (std::vector<std::string>{"empty", "gone", "good"}));
  EXPECT_NE(results[0].error, hx::NoError);
  EXPECT_NE(results[1].error, hx::NoError);
  EXPECT_TRUE(results[1].paths.empty());
  EXPECT_EQ(results[2].error, hx::NoError);
}

TEST_F(UpdateServiceTest, AnEmptyProgressCallbackIsFine)
{
  serveArchive("tool.zip", "15.0.0.7");
  updates->updateApps(tirem::guest, any(), sl::Url(describe(package("tool", "tool.zip"))), record("tool"),
                      UpdateService::ProgressCallback());
  ASSERT_TRUE(waitFor(1));
  EXPECT_EQ(results[0].error, hx::NoError);
  EXPECT_EQ(results[0].paths, std::vector<std::string>{repository + "tool/15.0.0.7/run.sh"});
}

TEST_F(UpdateServiceTest, DestructionAnswersNothing)
{
  const std::string url = installed({"a"}, "one.xml");
  startSlowUpdate();
  findApps(url, "waiting");
  ASSERT_TRUE(spinUntil([&] { return requested("/slow.zip"); }));
  made.reset();
  updates = nullptr;
  spinFor(300);
  EXPECT_TRUE(results.empty());
}

}  // namespace
