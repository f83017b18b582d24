#pragma once
// SettingsPersister: the program's handle on one persistent settings store,
// a QSettings opened by one of the factories below, with typed reads that
// give the caller's default for a missing key. Which keys exist is the
// callers' business.
//
// Stores of user scope lie under $XDG_CONFIG_HOME (or ~/.config), stores of
// system scope under the fixed folder "/Users/Shared" of the program's root;
// both are taken from the environment each time a store is opened. Keys and
// texts are UTF-8 byte strings; a key may hold "/" to address a group.
//
// Like QSettings, a store is not shared between threads: each caller opens
// its own. Several processes may open the same file at once.
#include <QSettings>
#include <QVariant>

#include <boost/shared_ptr.hpp>

#include <string>

class SettingsPersister : public QSettings {
public:
  // That format and scope with those names.
  SettingsPersister(Format format, Scope scope, const std::string& organisation, const std::string& application);
  // That format and scope with the running application's names.
  SettingsPersister(Format format, Scope scope);
  // Native format, user scope.
  SettingsPersister(const std::string& organisation, const std::string& application);
  explicit SettingsPersister(const std::string& organisation);
  ~SettingsPersister() override;

  // Opens a group for as long as it lives: keys used in between are relative
  // to it. Keeps its store alive.
  class Group {
  public:
    Group(const boost::shared_ptr<SettingsPersister>& store, const std::string& name);
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    ~Group();

  private:
    boost::shared_ptr<SettingsPersister> mStore;
  };

  // The start-at-log-in store of another platform: nobody uses it here, so it
  // reads empty and never writes anything to disk.
  static boost::shared_ptr<SettingsPersister> createWithinAutoStart();
  // Native, user: "norvale Software (tirem)", "SharedConfig".
  static boost::shared_ptr<SettingsPersister> createWithinNorvaleShared();
  // INI, user, the application's names (the path is not used here).
  static boost::shared_ptr<SettingsPersister> createUserSettingsBesideApp(const std::string& path);
  static boost::shared_ptr<SettingsPersister> createUserSettingsInRegistry();
  // The file of that store, as the settings library names it.
  static std::string userSettingsInRegistryFile();
  // The values of that store as one version of its file holds them, for
  // reading what other processes write there. The settings library keeps
  // each file it has read in a cache of the process and trusts it while the
  // file's size and modification time are unchanged, but it notes those
  // after reading, by name: a new file put in place in between leaves the
  // old values cached under the new file's size and time, read by every
  // store opened later until the file changes again. This store reads the
  // file through a descriptor opened first, so both come from one file. A
  // missing or unreadable file gives createUserSettingsInRegistry's store.
  // Writing to the returned store changes nothing on disk.
  static boost::shared_ptr<SettingsPersister> readUserSettingsInRegistry();
  // INI, system: "norvale software ag" and the application text, shared by
  // every user of the computer. Creates the file empty when missing; file and
  // folder are readable by everybody and writable by their owner only (0644,
  // 0755), because privileged processes trust what it says. The store is
  // only opened when folder and file belong to the running user and neither
  // is a link (nor the file a FIFO or another non-regular entry); otherwise
  // the refusal is logged and the store returned reads empty and fails every
  // write (status AccessError after sync), so nothing reaches a planted file.
  // No store file is read from elsewhere (no fallback to an organisation-wide
  // file). Failures are logged, never reported, and a store is returned
  // anyway.
  static boost::shared_ptr<SettingsPersister> createAllUserSettings(const std::string& application);
  // The all-users store's values as its file holds them now, for reading
  // what other processes write there. The settings library trusts the
  // values it keeps of a file while the file's size and modification time
  // look unchanged, so a store opened anew can miss a write of the same size
  // within one tick of the file system's clock, for good if nothing writes
  // again. This store reads a copy under a name of its own each time. A
  // missing or unreadable file, or one behind a link, reads empty. Writing
  // to the returned store changes nothing the other processes read.
  static boost::shared_ptr<SettingsPersister> readAllUserSettings(const std::string& application);
  // INI, system, the application's names.
  static boost::shared_ptr<SettingsPersister> createSystemSettings();
  // INI, the store kept in exactly that file: no fallback file is opened,
  // read or checked, neither when it is opened nor at each sync.
  static boost::shared_ptr<SettingsPersister> createOnFile(const std::string& file);

  bool hasValue(const std::string& key) const;
  // The default when the key is missing; else the value converted the way
  // QVariant converts (a text that is no number gives 0, an empty value
  // gives the empty text, 0 or false rather than the default).
  std::string valueAsString(const std::string& key, const std::string& defaultValue) const;
  int valueAsInt(const std::string& key, int defaultValue) const;
  unsigned int valueAsUInt(const std::string& key, unsigned int defaultValue) const;
  bool valueAsBool(const std::string& key, bool defaultValue) const;
  using QSettings::setValue;
  void setValue(const std::string& key, const QVariant& value);

private:
  // A store kept in the named file in the given format.
  SettingsPersister(const QString& fileName, Format format);
  // False for a missing key; else true with the stored value.
  bool storedValue(const std::string& key, QVariant& value) const;
};
