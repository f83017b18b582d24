// The file checks over a fixture under the test's home: files, folders,
// missing names, a trailing "*", a folder text without its "/", names that
// would leave the folder, the empty list; the target-path check only while
// a supporter holds the local computer's inquiry; the transfers refused.
#include "FileTesting.h"
#include "domainmodel/user/FileExistence.h"
#include "support/MainThreadQueue.h"
#include "support/SharedStore.h"
#include "support/UserWorld.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using namespace application::testing;

struct Checked {
  std::string target, source;
  bool isFile, exists;
  bool operator==(const Checked& other) const
  {
    return target == other.target && source == other.source && isFile == other.isFile && exists == other.exists;
  }
};

std::ostream& operator<<(std::ostream& os, const Checked& row)
{
  return os << "{" << row.target << ", " << row.source << ", file " << row.isFile << ", exists " << row.exists << "}";
}

// The answer's one value: the list of results, each its four fields.
std::vector<Checked> rowsOf(const std::string& answer)
{
  std::vector<Checked> rows;
  const boost::json::array message = boost::json::parse(answer).as_array();
  EXPECT_EQ(message.size(), 1u) << answer;
  for (const boost::json::value& value : message.at(0).as_array()) {
    const boost::json::array& fields = value.as_array();
    rows.push_back({std::string(fields.at(0).as_string()), std::string(fields.at(1).as_string()),
                    fields.at(2).as_bool(), fields.at(3).as_bool()});
  }
  return rows;
}

class FileChecks : public ::testing::Test {
protected:
  FileChecks()
  {
    home = std::getenv("HOME");
    folder = home + "/received/";
    norvale::testing::writeFile(folder + "a.txt", "a");
    norvale::testing::makeFolder(folder + "Docs");
    norvale::testing::writeFile(home + "/outside.txt", "o");
    a.config->setLocalFileTransferTarget(folder);
    user = a.createUser<LoggedOnUserKind>();
    main.drain();
  }
  ~FileChecks() override { main.drain(); }

  // The one answer of a check, which must come inside the call.
  std::string check(const std::vector<std::string>& paths)
  {
    std::vector<std::string> answers;
    user->checkForExistingFiles("home-b", paths, [&](const std::string& text) { answers.push_back(text); },
                                [&](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? std::string() : answers.front();
  }
  std::vector<std::string> checkIn(const std::vector<std::string>& paths, const std::string& target)
  {
    std::vector<std::string> answers;
    user->checkForExistingFilesInTargetPath("home-b", paths, target,
                                            [&](const std::string& text) { answers.push_back(text); },
                                            [&](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
    main.drain();
    return answers;
  }
  void assign(bool assigned, bool finished = false, bool erased = false)
  {
    SmartPtr<FakeRdModel> model(new FakeRdModel);
    model->id.assign("Inquiry~1");
    model->assigned = assigned;
    model->finished = finished;
    model->erased = erased;
    a.attend(SmartPtr<InquiryRdModelProjection>(model.get()), SmartPtr<User>(user.get()));
  }

  MainThreadQueue main;
  SharedStore shared;
  UserProcess a{shared, "home-a"};
  std::string home, folder;
  SmartPtr<LoggedOnUserKind> user;
};

TEST_F(FileChecks, EachListedPathIsCheckedInTheTransferFolder)
{
  const std::vector<Checked> rows = rowsOf(check({"/Users/a/a.txt", "/Users/a/Docs/*", "/Users/a/missing.bin",
                                                  "C:\\Users\\a\\a.txt", "/Users/a/Docs/"}));
  const std::vector<Checked> expected{
      {folder + "a.txt", "/Users/a/a.txt", true, true},
      {folder + "Docs", "/Users/a/Docs/*", false, true},
      {folder + "missing.bin", "/Users/a/missing.bin", true, false},
      {folder + "C:\\Users\\a\\a.txt", "C:\\Users\\a\\a.txt", true, false},
      {folder + "Docs", "/Users/a/Docs/", false, true},
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(FileChecks, TheEmptyListAnswersAnEmptyArray)
{
  EXPECT_EQ(check({}), "[[]]");
  assign(true);
  EXPECT_EQ(checkIn({}, folder), (std::vector<std::string>{"[[]]"}));
}

TEST_F(FileChecks, AFolderWithoutItsSeparatorGetsOne)
{
  a.config->setLocalFileTransferTarget(home + "/received");
  EXPECT_EQ(rowsOf(check({"/x/a.txt"})), (std::vector<Checked>{{folder + "a.txt", "/x/a.txt", true, true}}));
  assign(true);
  const std::vector<std::string> answers = checkIn({"/x/a.txt"}, home + "/received");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(rowsOf(answers[0]), (std::vector<Checked>{{folder + "a.txt", "/x/a.txt", true, true}}));
}

TEST_F(FileChecks, NamesThatWouldLeaveTheFolderAreNotExamined)
{
  // ".." names the folder's parent, "." and "" the folder itself: all
  // exist, none may be looked at for a peer.
  for (const std::string& listed : {std::string("/Users/a/.."), std::string("/Users/a/."), std::string(""),
                                    std::string("/"), std::string("/Users/a/../")}) {
    SCOPED_TRACE(listed);
    const std::vector<Checked> rows = rowsOf(check({listed}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].exists);
    EXPECT_TRUE(rows[0].isFile);
    EXPECT_EQ(rows[0].source, listed);
  }
  assign(true);
  for (const std::string& listed : {std::string("/Users/a/.."), std::string("/Users/a/../"), std::string("..")}) {
    SCOPED_TRACE(listed);
    const std::vector<std::string> answers = checkIn({listed}, folder + "Docs/");
    ASSERT_EQ(answers.size(), 1u);
    const std::vector<Checked> rows = rowsOf(answers[0]);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].exists);
    EXPECT_TRUE(rows[0].isFile);
  }
}

TEST_F(FileChecks, TheTargetPathCheckHonoursItsFolderAndTakesTheFileName)
{
  assign(true);
  norvale::testing::writeFile(folder + "Docs/b.txt", "b");
  std::vector<std::string> answers = checkIn({"/x/b.txt", "/x/a.txt", "/x/Docs/"}, folder + "Docs/");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(rowsOf(answers[0]), (std::vector<Checked>{
                                    {folder + "Docs/b.txt", "/x/b.txt", true, true},
                                    {folder + "Docs/a.txt", "/x/a.txt", true, false},
                                    {folder + "Docs/Docs/", "/x/Docs/", true, false},
                                }));
  // An empty folder is the transfer folder; a name ending in a separator
  // keeps it there.
  answers = checkIn({"/x/a.txt", "/x/Docs/", "/x/Docs/*"}, "");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(rowsOf(answers[0]), (std::vector<Checked>{
                                    {folder + "a.txt", "/x/a.txt", true, true},
                                    {folder + "Docs/", "/x/Docs/", false, true},
                                    {folder + "Docs/", "/x/Docs/*", false, true},
                                }));
}

TEST_F(FileChecks, TheTargetPathCheckServesOnlyWhileASupporterHoldsTheInquiry)
{
  const std::string refused = "error " + std::to_string(hx::sl_WrongState);
  EXPECT_EQ(checkIn({"/x/a.txt"}, folder), (std::vector<std::string>{refused})) << "no inquiry";
  struct Row {
    bool assigned, finished, erased;
    bool served;
  };
  const Row rows[] = {{true, false, false, true},
                      {false, false, false, false},
                      {true, true, false, false},
                      {true, false, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.assigned << row.finished << row.erased);
    assign(row.assigned, row.finished, row.erased);
    std::vector<std::string> answers;
    user->checkForExistingFilesInTargetPath("home-b", {"/x/a.txt"}, folder,
                                            [&](const std::string& text) { answers.push_back(text); },
                                            [&](hx::ErrorID error) { answers.push_back("error " + std::to_string(error)); });
    if (!row.served) EXPECT_TRUE(answers.empty()) << "a refusal is posted";
    main.drain();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0] == refused, !row.served) << answers[0];
  }
}

TEST_F(FileChecks, TheFourTransfersAreNotImplementedHere)
{
  std::vector<hx::ErrorID> errors;
  int results = 0;
  const User::Result onResult = [&](const std::string&) { ++results; };
  const User::Failure onError = [&](hx::ErrorID error) { errors.push_back(error); };
  const UserIdentity from("home-b/Supporter~1");
  const SessionIdentity session("12345678");
  const std::vector<std::string> paths{"/x/a.txt"};
  user->downloadFrom("home-b", from, session, paths, onResult, onError);
  user->downloadToDirectory("home-b", from, session, paths, folder, true, onResult, onError);
  user->uploadTo("home-b", from, session, paths, onResult, onError);
  user->uploadToDirectory("home-b", from, session, paths, folder, false, onResult, onError);
  EXPECT_EQ(errors, std::vector<hx::ErrorID>(4, hx::tirem_NotImplemented));
  EXPECT_EQ(results, 0);
}

TEST(FileExistence, ExistsAndIsFileByTheFileSystem)
{
  const std::string home = std::getenv("HOME");
  norvale::testing::writeFile(home + "/fx/f.txt", "f");
  norvale::testing::makeFolder(home + "/fx/dir");
  struct Row {
    std::string path;
    bool exists, isFile;
  };
  const Row rows[] = {
      {home + "/fx/f.txt", true, true},     {home + "/fx/dir", true, false},
      {home + "/fx/dir/*", true, false},    {home + "/fx/none", false, true},
      {home + "/fx/none/*", false, true},
      // The wildcard takes the whole last component: the folder remains.
      {home + "/fx/f.txt*", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(FileExistence::exisits(row.path), row.exists);
    EXPECT_EQ(FileExistence::isFile(row.path), row.isFile);
  }
  const SmartPtr<FileExistence> made = FileExistence::create("/src", "/dst");
  EXPECT_EQ(made->mSourcePath, "/src");
  EXPECT_EQ(made->mTargetPath, "/dst");
  EXPECT_FALSE(made->mExists);
  EXPECT_FALSE(made->mIsFile);
}

}  // namespace
