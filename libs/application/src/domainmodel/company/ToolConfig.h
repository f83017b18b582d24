#pragma once
// application::dm::ToolConfig ("ToolConfig", class version "1.2"): how one
// external tool is set up for a company, kept whole in the company's
// settings object and exchanged whole; nothing here gives its eight fields
// a meaning, so they are stored, read and written back unchanged.
//
// Written as the complex value "ExternalToolConfig": the version text, the
// texts 1 to 6, the flag (from "1.1") and text 8 (from "1.2"). A reader
// reads the flag and text 8 only when the stored version carries them (or
// either version is the wildcard); what it does not read keeps its value.
// A message that does not fit throws the message's errors and leaves what
// was read so far.
//
// A shared value (SmartPtr); one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "presentation/ISerializable.h"

#include <array>
#include <string>

namespace application::dm {

class ToolConfig : public sl::ISerializable, public DO_Shortcuts {
public:
  using Ptr = SmartPtr<ToolConfig>;
  // Texts 1 to 6 and text 8, in stored order.
  using Texts = std::array<std::string, 7>;

  static constexpr const char* cTypeName = "ToolConfig";
  static constexpr const char* cVersion = "1.2";
  static constexpr const char* cComplexTypeName = "ExternalToolConfig";

  // Empty texts and the flag false: what a record read from the store
  // starts with.
  ToolConfig() = default;
  ~ToolConfig() override;

  virtual std::string getType() const { return cTypeName; }
  virtual std::string getVersion() const { return cVersion; }

  // Note the order: text 8 comes before the flag.
  static Ptr create(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
                    const std::string& t5, const std::string& t6, const std::string& t8, bool flag);
  // Four texts "%current_tool_directory%" (1, 3, 5, 6), two empty ones, the
  // flag false and text 8 "*".
  static Ptr createDefault();

  // Texts 1 to 6 and text 8 equal byte for byte; the flag is not compared.
  bool isEqual(const ToolConfig& other) const;

  const Texts& texts() const { return mTexts; }
  bool flag() const { return mFlag; }

  void serialize(sl::Message& message) const override;
  sl::ISerializable* deserialize(sl::Message& message) override;

private:
  Texts mTexts;
  bool mFlag = false;
};

}  // namespace application::dm
