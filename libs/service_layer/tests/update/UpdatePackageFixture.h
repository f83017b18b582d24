#pragma once
// The component updater against the local service, which signs every file
// it serves with a key the test made; the test's key file trusts that key.
// Descriptions and archives are put into the service's fixture folder, and
// each request runs until its done callback came.
#include "update/GenericUpdate.h"
#include "update/SignedPackages.h"
#include "update/UpdateDownloadFixture.h"
#include "update/private/PackageSignature.h"

#include "startup/ProductInfo.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace service::testing {

// What a request handed over, read inside its done callback.
struct Answer {
  bool finished = false;
  hx::ErrorID error = hx::sl_GeneralException;
  std::vector<IUpdateComponent::EntryPoint> entries;
  bool doneInside = false;
};

class UpdatePackageFixture : public UpdateDownloadFixture {
protected:
  std::vector<std::string> serviceArguments(const std::string& root) override
  {
    signer.writePrivate(root + "/signing.pem");
    return {"--signing-key", root + "/signing.pem"};
  }
  void SetUp() override
  {
    UpdateDownloadFixture::SetUp();
    keyFile = norvale::testing::testFolder() + "/trusted.pem";
    signer.writePublic(keyFile);
    PackageSignature::setTrustedKeyFile(keyFile);
    repository = tirem::ProductInfo::getRepositoryRoot();
    generic = std::make_unique<GenericUpdate>(registry.get());
  }
  void TearDown() override
  {
    generic.reset();
    PackageSignature::setTrustedKeyFile("");
    UpdateDownloadFixture::TearDown();
  }

  // A package of the running system for guests, its main item a script in
  // the repository's version folders unless `local` says otherwise.
  std::string package(const std::string& name, const std::string& archive, const std::string& local = "",
                      const std::string& attributes = "version=\"15\"") const
  {
    const std::string where = local.empty() ? "$(localrepository)" + name + "/$(version)/run.sh" : local;
    return "<package name=\"" + name + "\" os=\"osLinux\" role=\"guest\" startParams=\"--" + name + "\" " +
           attributes + "><item local=\"" + where + "\" remote=\"" + https("/" + archive) + "\"/></package>";
  }
  // Serves the description and gives its location.
  std::string describe(const std::string& packages, const std::string& name = "description.xml")
  {
    putFile(name, "<updateinfo><packages>" + packages + "</packages></updateinfo>");
    return https("/" + name);
  }
  // An archive of the version in the fixture folder (which the service
  // signs): the script run.sh of its own version (the archive's when
  // empty) and the further entries.
  void serveArchive(const std::string& name, const std::string& version, std::vector<ZipEntry> more = {},
                    const std::string& scriptVersion = "") const
  {
    more.insert(more.begin(), scriptEntry("run.sh", scriptVersion.empty() ? version : scriptVersion));
    makeZip(files + "/" + name, more, version);
  }

  static GenericUpdate::SearchRange any() { return {tirem::VersionInfo("*"), tirem::VersionInfo("*")}; }

  UpdateBase::UpdateCallback collect(Answer& answer)
  {
    return [this, &answer](hx::ErrorID error) {
      answer.error = error;
      answer.entries = generic->entries();
      answer.doneInside = generic->done();
      answer.finished = true;
    };
  }
  Answer update(const std::string& url, const UpdateBase::ProgressCallback& progress = {})
  {
    Answer answer;
    generic->updateApps(tirem::guest, any(), url, collect(answer), progress);
    EXPECT_TRUE(spinUntil([&] { return answer.finished; })) << url;
    return answer;
  }
  Answer find(const std::string& url)
  {
    Answer answer;
    generic->findApps(tirem::guest, any(), url, collect(answer));
    EXPECT_TRUE(spinUntil([&] { return answer.finished; })) << url;
    return answer;
  }
  // Whether the service was asked for the path.
  bool requested(const std::string& path)
  {
    for (const auto& request : requests())
      if (request.first == path) return true;
    return false;
  }
  // Every regular file below the folder, relative to it.
  static std::vector<std::string> filesBelow(const std::string& folder)
  {
    std::vector<std::string> found;
    if (!std::filesystem::exists(folder)) return found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (entry.is_regular_file()) found.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(found.begin(), found.end());
    return found;
  }

  SigningKey signer;
  std::string keyFile;
  std::string repository;
  std::unique_ptr<GenericUpdate> generic;
};

}  // namespace service::testing
