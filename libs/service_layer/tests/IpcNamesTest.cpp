#include "middleware/ipc/IpcNames.h"
#include "transport/Url.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class IpcNamesTest : public ::testing::Test {
protected:
  void SetUp() override { mApplication = QCoreApplication::applicationName(); }
  void TearDown() override { QCoreApplication::setApplicationName(mApplication); }

private:
  QString mApplication;
};

TEST_F(IpcNamesTest, EndpointNameOfEveryPrivilege)
{
  QCoreApplication::setApplicationName("norvale client");
  const struct {
    int privilege;
    const char* key;
  } cases[] = {
      {0, "priv_STARTED_AS_SERVICE_session_0_app_norvale client"},
      {1, "priv_SHUTDOWN_ALL_INSTANCES_session_0_app_norvale client"},
      {2, "priv_STARTED_BY_SERVICE_AS_INTERACTIVE_session_0_app_norvale client"},
      {3, "priv_STARTED_BY_SERVICE_AS_NON_INTERACTIVE_session_0_app_norvale client"},
      {4, "priv_STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE_session_0_app_norvale client"},
      {5, "priv_STARTED_BY_USER_AS_INTERACTIVE_session_0_app_norvale client"},
      {6, "priv_UNDEFINED_PRIVILEGE_MODE_session_0_app_norvale client"},
      {7, "priv_unknown PrivilegeOfProcess id (7)_session_0_app_norvale client"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.key, service::endpointNameFrom(static_cast<norvale::PrivilegeOfProcess>(c.privilege)))
        << c.privilege;
}

TEST_F(IpcNamesTest, ApplicationNameIsUtf8AndTheKeyIsCutAt510Characters)
{
  QCoreApplication::setApplicationName(QString::fromUtf8("Fernwartung \xc3\xbc"));
  EXPECT_EQ("priv_STARTED_AS_SERVICE_session_0_app_Fernwartung \xc3\xbc",
            service::endpointNameFrom(norvale::STARTED_AS_SERVICE));

  QCoreApplication::setApplicationName(QString(600, QChar('a')));
  const std::string key = service::endpointNameFrom(norvale::STARTED_BY_USER_AS_INTERACTIVE);
  const std::string prefix = "priv_STARTED_BY_USER_AS_INTERACTIVE_session_0_app_";
  EXPECT_EQ(service::cMaxEndpointNameLength, key.size());
  EXPECT_EQ(prefix + std::string(service::cMaxEndpointNameLength - prefix.size(), 'a'), key);
}

TEST_F(IpcNamesTest, OnlyNumericLoopbackAddressesWithAPortAreIpcTargets)
{
  const struct {
    const char* url;
    bool loopback;
  } cases[] = {
      {"127.0.0.1:18703/", true},   {"127.8.9.10:1/", true},        {"127.0.0.1:65535/", true},
      {"127.0.0.1/", false},        {"127.0.0.1:0/", false},        {"127.0.0.1:65536/", false},
      {"/", false},                 {"", false},                    {"10.1.2.3:18700/", false},
      {"128.0.0.1:18700/", false},  {"localhost:18700/", false},    {"example.org:18700/", false},
      {"0.0.0.0:18700/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.loopback, service::isLoopbackUrl(sl::Url(c.url))) << c.url;
}

}  // namespace
