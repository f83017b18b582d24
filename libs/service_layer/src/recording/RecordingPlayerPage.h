#pragma once
// The HTML page beside every recording movie that plays it in a browser with
// the Flash player plug-in (version 10 or later). It is written once, while a
// recording is prepared and before the movie file is made, and refers to the
// movie by its bare file name, so page and movie work wherever they are
// copied together. Without a suitable plug-in (or without scripting) the
// page shows a German and English notice with links instead.
//
// The title and the movie reference come from the recording's file name;
// they are escaped for each place they appear in (HTML text, attributes,
// script string literals), so any file name shows as text. The plug-in
// download addresses and the support page are the options
// "flashActiveXCodebase", "flashPluginsPage" and "recordingSupportPage",
// with our defaults. Free functions; any thread.
#include <string>

namespace service::recording {

// The name (directory and base name, no extension) followed by ".html".
std::string asHtmlWrapperPath(const std::string& name);
// The name followed by ".swf".
std::string asSwfPath(const std::string& name);
// The page's text for a title and movie reference (not escaped yet).
std::string playerPageText(const std::string& title, const std::string& movieReference);
// Writes the page for the name, replacing an existing page. A page that
// cannot be opened is logged ("Kann <path> nicht öffnen!") and left out;
// write errors are not reported.
void createHtmlWrapper(const std::string& name);

}  // namespace service::recording
