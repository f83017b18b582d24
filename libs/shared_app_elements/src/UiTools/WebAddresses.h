#pragma once
// The addresses of the default supporter and company pictures on the
// service's public web server, and the https gateway address of a server.
// Main thread only (the host setting is not guarded).
#include <string>

class QString;
class QUrl;

namespace tools {

// The host of the public web server that the picture addresses use: the
// build's default unless setPublicWebHost chose another; an empty host
// returns to the default.
QString publicWebHost();
void setPublicWebHost(const QString& host);

// http://<host>/function-url/product/resources/supporter_logo.png for an
// empty size, else ...supporter_logo_<size>x<size>.png.
QUrl createLinkForDefaultSupporterImage(const QString& size);
// http://<host>/function-url/product/resources/fixed_supporter.png
QUrl createLinkForDefaultFixedSupporterImage();
// http://<host>/function-url/product/resources/firmen_logo.png
QUrl createLinkForDefaultCompanyImage();

// The server address read as a user would type it (no scheme means http),
// with the scheme "https" and the port 443, printed with ":443" always; a
// path stays, a scheme or port given is replaced. An address that names no
// host (empty, blanks, or unusable) gives the empty text, so that no caller
// connects to a made-up address.
std::string getGatewayAdress(const QString& serverAddress);
std::string getGatewayAdress(const std::string& serverAddress);

}  // namespace tools
