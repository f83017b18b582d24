#pragma once
// hx::cLArgFile: a file-name argument, kind word "file"; read as
// hx::cLArgString reads it. The access code tells the option's user how the
// file is meant to be opened; parsing does not consult it.
#include "command_line/cLArgString.h"

namespace hx {

class cLArgFile : public cLArgString {
public:
  // The file layer's access code (hx::FILE_ACCESS); 0 is plain reading.
  int access = 0;

  explicit cLArgFile(int accessCode);

  commandLineArgument* getCopy(commandLineArgument* target) const override;
};

}  // namespace hx
