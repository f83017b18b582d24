#include "domainmodel/inquiry/InquiryDescription.h"

#include "domainmodel/ServerKeys.h"

namespace application::dm {

namespace {
const std::string& descriptionKey()
{
  static const std::string key = ServerKeys::createKey(InquiryDescription::cDescriptionKey);
  return key;
}
}  // namespace

InquiryDescription::~InquiryDescription() { disconnect_all(); }

void InquiryDescription::onCreationDone()
{
  mPending = description();
  ServerDO::onCreationDone();
  updateContentToServerIfChanged();
}

void InquiryDescription::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

std::string InquiryDescription::description() const { return get(descriptionKey()); }

void InquiryDescription::description(const std::string& text)
{
  // Compared with the stored text: giving that back means nothing is to be
  // written, whatever was given before.
  if (text == description()) {
    mPending = text;
    mChanged = false;
    return;
  }
  mPending = text;
  mChanged = true;
}

void InquiryDescription::updateContentToServerIfChanged()
{
  if (!mChanged) return;
  mChanged = false;
  setPersistantKey(descriptionKey(), mPending);
}

}  // namespace application::dm
