// Reading the per-user store that other processes write: the file it
// names, and reads that follow the file as it is replaced.

#include "io/SettingsPersister.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

class UserSettingsReadTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    QCoreApplication::setOrganizationName("norvale other processes");
    QCoreApplication::setApplicationName("norvale client");
  }
};

TEST_F(UserSettingsReadTest, NamesTheFileOfTheStore)
{
  EXPECT_EQ(SettingsPersister::createUserSettingsInRegistry()->fileName().toStdString(),
            SettingsPersister::userSettingsInRegistryFile());
}

TEST_F(UserSettingsReadTest, EachReadSeesTheFileAnotherProcessPutInPlace)
{
  const std::string file = SettingsPersister::userSettingsInRegistryFile();
  EXPECT_EQ("<none>", SettingsPersister::readUserSettingsInRegistry()->valueAsString("address", "<none>"));
  // As the settings library of another process writes: a new file put in
  // place of the old one.
  const auto replace = [&file](const std::string& text) {
    {
      std::ofstream replacement(file + ".new");
      replacement << text;
    }
    ASSERT_EQ(0, std::rename((file + ".new").c_str(), file.c_str()));
  };
  QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
  for (const std::string value : {"/", "127.0.0.1:18703/", "/"}) {
    replace("[General]\naddress=" + value + "\n");
    EXPECT_EQ(value, SettingsPersister::readUserSettingsInRegistry()->valueAsString("address", "<none>"));
  }
  // The store read is not the one written: its name is not the file's.
  EXPECT_NE(QString::fromStdString(file), SettingsPersister::readUserSettingsInRegistry()->fileName());
}

}  // namespace
