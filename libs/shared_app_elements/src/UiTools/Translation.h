#pragma once
// Loading the translation dictionaries of the client at start. Main thread
// only, with the application object running.
namespace tools {

// Loads the dictionary `name` of the system language from the application
// folder (name, "_", the locale, ".qm", as Qt searches it), or else the
// English one (name and "_en"), logging each failure at LogError. The
// translator is installed into the application in every case and stays as
// long as the application object (which deletes it). True when the last load succeeded; false for a
// null name.
bool installTranslator(const char* name);

}  // namespace tools
