#pragma once
// The local service program with a fixture folder of two solid pictures
// (red and green, 40 x 40), and a registry whose web access service reaches
// its picture stand-ins (the avatar store, the S3 storage, and Gravatar)
// through the service's SOCKS5 front. Made and used on the main thread of a
// child with the program's application object.
#include "support/DialogTesting.h"
#include "support/ServerAddresses.h"

#include "BasicServiceText.h"
#include "UiTools/WebAddresses.h"
#include "network/WebAccessService.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "service/ServiceRepository.h"
#include "support/ServiceProcess.h"

#include <QDir>
#include <QImage>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace application::testing {

class AvatarWorld {
public:
  // The avatar store, path-style; the virtual host of the same bucket.
  static constexpr const char* cPathStyleStore = "http://s3.nsvc.test/norvale-local/";
  static constexpr const char* cBucketHost = "norvale-local.s3.nsvc.test";
  static constexpr QRgb cRed = qRgb(220, 20, 20);
  static constexpr QRgb cGreen = qRgb(20, 200, 20);

  AvatarWorld()
  {
    const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/avatars";
    QDir().mkpath(QString::fromStdString(folder + "/pictures"));
    solid(cRed).save(QString::fromStdString(folder + "/pictures/red.png"));
    solid(cGreen).save(QString::fromStdString(folder + "/pictures/green.png"));
    service = std::make_unique<nsvc::test::ServiceProcess>(NORVALE_SERVICE_EXE,
                                                           std::vector<std::string>{"--fixture-folder", folder});
    EXPECT_TRUE(service->started());
    network->setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    network->s3Bucket = cBucketHost;
    reachFrom(services);
    Label_w_Gravatar::setGravatarBaseUrl(QUrl(QStringLiteral("http://avatar.nsvc.test")));
    Label_w_Gravatar::setGravatarHomeUrl(QUrl(QStringLiteral("http://avatar.nsvc.test/home")));
    tools::setPublicWebHost(QStringLiteral("avatar.nsvc.test"));
  }
  ~AvatarWorld() { letRun(); }

  // Registers the network (this world's SOCKS5 front and bucket) and the
  // web access service in `registry`, which then reaches the stand-ins too.
  void reachFrom(::service::ServiceRepository& registry)
  {
    registry.registerType(::service::testing::FakeNetwork::cServiceName, SmartPtr<::service::Service>(network.get()));
    registry.registerType<::service::WebAccessService>();
  }

  // Lets a world of the test's own reach the stand-ins too: its server
  // connection uses this service's SOCKS5 front, and its registry gets a web
  // access service. The bucket is the connection's own to report.
  void lendTo(::service::testing::FakeNetwork& connection, ::service::ServiceRepository& registry)
  {
    connection.setSocks5(sl::Url("127.0.0.1", service->port("socks5")));
    registry.registerType<::service::WebAccessService>();
  }

  static std::string md5(const std::string& text) { return hx::basic_service::getMD5HashAsHex(text); }
  static QImage solid(QRgb colour)
  {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    return image;
  }
  bool command(const std::string& line) { return service->command(line) == R"({"ok":true})"; }
  bool seedStore(const std::string& address, const char* file)
  {
    return command(R"({"cmd":"s3.seed","key":")" + md5(address) + R"(","file":")" + file + R"("})");
  }
  bool scriptAvatar(const std::string& part, const std::string& fields)
  {
    return command(R"({"cmd":"avatar.set","digest":")" + md5(part) + R"(",)" + fields + "}");
  }
  // How many requests of the web server's log and the storage's log hold
  // the text.
  std::size_t webRequests(const std::string& part) { return count(R"({"cmd":"files.requests"})", part); }
  std::size_t storeRequests(const std::string& part) { return count(R"({"cmd":"s3.requests"})", part); }
  std::string webLog() { return service->command(R"({"cmd":"files.requests"})"); }

  static QUrl defaultPicture() { return tools::createLinkForDefaultSupporterImage(QStringLiteral("92")); }

  std::unique_ptr<nsvc::test::ServiceProcess> service;
  SmartPtr<ServerAddresses> network{new ServerAddresses};
  ::service::ServiceRepository services;

private:
  std::size_t count(const std::string& line, const std::string& part)
  {
    const std::string log = service->command(line);
    std::size_t n = 0;
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
    return n;
  }
};

}  // namespace application::testing
