#pragma once
// service::ftp::helperLoginName: the login name under which the SFTP helper
// admits its user. The helper runs as the program's effective user and
// admits that user's name only; getlogin_r names the user of the
// controlling terminal, which may be missing (started at log-in, by a
// launcher) or another user. Its answer counts only when it names the
// effective user; otherwise the password database's name of the effective
// user is taken. Empty when neither is known.
//
// Thread rule: any thread.
#include <string>

namespace service::ftp {

std::string helperLoginName();

}  // namespace service::ftp
