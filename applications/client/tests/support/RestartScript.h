#pragma once
// The remote host's start script as the restart tests put it where the
// service restarter looks for it (under the program's root): it appends
// its arguments, as one line "[<arguments>]", to a file of the test.
#include "startup/Templates/AsServiceRestarter.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace client::testing {

class RestartScript {
public:
  explicit RestartScript(const std::string& record) : mRecord(record)
  {
    const std::string script = application::controller::AsServiceRestarter::startScriptPath();
    std::filesystem::create_directories(std::filesystem::path(script).parent_path());
    std::ofstream(script) << "#!/bin/sh\necho \"[$*]\" >> '" << mRecord << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  // The lines the script's runs wrote so far.
  std::string runs() const
  {
    std::ifstream in(mRecord);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

private:
  std::string mRecord;
};

}  // namespace client::testing
