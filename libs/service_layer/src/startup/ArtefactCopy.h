#pragma once
// Copies of single files (artefacts) into a folder, in particular into the
// product repository, and the path from which the program should be run: its
// copy in the repository when that exists or can be made.
//
// A copy is written under a temporary name in the destination folder and
// renamed to its name only when complete, so that an interrupted copy never
// leaves a truncated file under the target name. Folders made for a copy are
// readable by every user and writable by their owner (0755), whatever the
// permissions of the folder above.
//
// Plain functions without state; safe from any thread as long as no two
// copies write the same target at once.
#include "ErrorID.h"

#include <string>

namespace tirem {

class ProductInfo;
struct ComponentInfo;

// Copies `source` to `destinationFolder` + `fileName` (a final separator is
// added to the folder when missing):
// - hx_FileDoesNotExists when the source is no existing regular file (the
//   result path is then left untouched); tirem_InvalidParameter for an empty
//   folder or a file name that is empty, "." or ".." or holds a "/";
// - otherwise the result path (may be null) is set to the source, and then
//   - sl_ObjectExists with the result path naming the target when the target
//     is already the same file by size and modification date;
//   - NoError with the result path naming the target once the copy is made;
//   - when making the folder or copying failed: NoError with the target as
//     result path if a regular file is at the target (it is left as it was),
//     else the error of the failed step.
hx::ErrorID tryCopyArtefakt(const std::string& destinationFolder, const std::string& source,
                            const std::string& fileName, std::string* resultPath);
// The same with the source's own file name; hx_FileDoesNotExists for a
// source path without one.
hx::ErrorID tryCopyArtefakt(const std::string& destinationFolder, const std::string& source,
                            std::string* resultPath);

// The two copies above with the repository location of the component for
// that product as the destination folder.
hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, std::string* resultPath);
hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, const std::string& fileName,
                                          std::string* resultPath);

// The program's copy in the repository (product "core", release, component
// tirem_app of the program file's version), made when missing; the program's
// own path (hx::io::Path::mProcessPathWithName) when no copy exists or can be
// made, or when the copy or any folder from the program's folder root down to
// it is a symbolic link, belongs to a user other than this one or root, or is
// writable by group or others. Errors are logged, not reported.
std::string getProcessPathFromWithinRepository();

}  // namespace tirem
