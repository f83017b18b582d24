#pragma once
// application::dm::CompanyAccountSettings ("CompanyAccountSettings",
// "1.0"): the server-stored settings of one company account, stored beside
// it under the account's name: four switches that the support sessions
// follow and one ToolConfig record per external tool. The account forwards
// its operations of the same names here and relays every change of this
// object as a change of its own.
//
// Keys (all persistent, written on every call): "ShowTaxameter",
// "GenerateReport", "AskForSupportPermissionByGuest", "UseSessionPassword"
// (JSON bools), and "ToolConfig~<escaped tool name>" (the record's JSON).
// No operation fails: an absent key reads as its default, and so does a
// value that does not decode as a bool; a tool key whose value is no record
// reads as no record.
//
// Thread rule: the thread that creates it (the main thread); no locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/ServerDO.h"

#include <string>

namespace application::dm {

class ToolConfig;

extern const char* const cKeyTaxameter;
extern const char* const cKeyGenerateReport;
extern const char* const cAskForSupportPermissionByGuest;
extern const char* const cUseSessionPassword;

class CompanyAccountSettings : public ServerDO {
public:
  static constexpr const char* cTypeName = "CompanyAccountSettings";
  static constexpr const char* cVersion = "1.0";
  // The first part of a tool's key.
  static constexpr const char* cToolConfigKey = "ToolConfig";

  ~CompanyAccountSettings() override;
  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  // Drops every signal connection of the object, then the base's step.
  void onShutdownBegin() override;

  // Shown unless the key says false.
  virtual void showTaxameter();
  virtual void hideTaxameter();
  virtual bool shouldTaxameterBeShown() const;
  // Generated unless the key says false.
  virtual void generateReport();
  virtual void dontGenerateReport();
  virtual bool hasToGeneratedReport() const;
  // Asked unless the key says false.
  virtual void askForSupportPermissionByGuest(bool ask);
  virtual bool askForSupportPermissionByGuest() const;
  // Not used unless the key says true.
  virtual void useSessionPassword(bool use);
  virtual bool useSessionPassword() const;

  // Stores the record under the tool's key; an empty pointer stores nothing.
  virtual void toolConfiguration(const std::string& tool, const SmartPtr<ToolConfig>& config);
  // A new record read from the tool's key; empty while the key is absent or
  // its value is no record.
  virtual SmartPtr<ToolConfig> toolConfiguration(const std::string& tool) const;

  static std::string toolKey(const std::string& tool);

private:
  bool flag(const char* key, bool fallback) const;
  void flag(const char* key, bool value);
};

}  // namespace application::dm
