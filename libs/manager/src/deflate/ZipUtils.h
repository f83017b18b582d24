#pragma once
// Zip archives on minizip: extracting the entries of an open archive into a
// folder or a buffer, finding an entry by name, adding a file to an archive
// being written, the archive's comment, and recognising an archive by its
// first bytes. Opening and closing the archives (unzOpen2/zipOpen2, with
// hx::deflate::MemUnZip for one in memory) is the caller's business.
//
// Results are hx::ErrorID values or minizip's negative codes; 0 is success.
// Nothing here logs. Extraction keeps every entry inside the target folder:
// names that are absolute or climb out with ".." are refused (hx_WrongName),
// and no symbolic link below the folder is followed; what was extracted
// before a failure stays. Synchronous, on the caller's thread; a handle is
// used by one thread at a time.
#include "ErrorID.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace hx::deflate {

// Appends the current entry's bytes to the list (nothing for an empty
// entry). A checksum mismatch is reported after the bytes were appended; an
// entry that ends before its announced size appends nothing and gives
// UNZ_BADZIPFILE.
ErrorID unzipFile(hx::mem::MemoryAtomList& out, unzFile& archive);
// Extracts the current entry below the target folder (the folder text is
// taken as a folder whether or not it ends with "/"). A name ending with "/"
// is a folder. With overwrite off an existing target is left alone (success);
// with it on an existing file is replaced by a new one. With createFolders
// the missing folders on the way are made (0755 less the mask), else a
// missing folder makes a file entry fail (hx_CouldNotWriteFile) and a folder
// entry succeed without effect. Nothing is written unless the entry's bytes
// passed their checksum; a file whose Unix mode has an execute bit gets 0755.
// Names longer than 255 bytes give hx_PathNameToLong.
ErrorID unzipFile(const std::string& targetFolder, unzFile& archive, bool createFolders, bool overwrite);
// Extracts every entry (creating folders); a failed entry does not stop the
// others. The result is the first failure, also a broken list of entries;
// an archive without entries is a success.
ErrorID unzip(const std::string& targetFolder, unzFile& archive, bool unused, bool overwrite);
// Whether an entry has exactly that name (case-sensitive); on true the
// archive stands on that entry.
bool contains(unzFile& archive, const std::string& name);
// Adds the file as a new deflated entry named prefix + the file's name
// without folders, dated with its modification time. hx_FileDoesNotExists
// when it is no regular file, hx_CouldNotOpenFile when it cannot be opened
// (the archive is then unchanged), hx_CouldNotReadFile or minizip's code when
// reading it or writing the entry fails; the entry is closed in every case
// once it was opened.
ErrorID zipFile(::zipFile& archive, const std::string& prefix, const std::string& path);
// The archive's global comment, at most 1024 bytes; empty without an archive
// (null handle) or comment.
std::string getCommentString(unzFile& archive);
// At least 4 bytes that begin with a local file header's signature.
bool isZipContainer(const std::string& bytes);
// Any execute bit in the Unix mode held in the entry's external attributes.
bool isExecutable(const unz_file_info& info);

}  // namespace hx::deflate
