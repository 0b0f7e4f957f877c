// Reader of a text file of "key = value" lines with comments, continuation
// lines and an end marker, into a table of strings ordered by key.
#pragma once

#include <istream>
#include <map>
#include <string>

class cConfigFile {
public:
    // Reads fileName when it can be opened; a missing file leaves the table empty.
    cConfigFile(const std::string& fileName, const std::string& delimiter,
                const std::string& comment, const std::string& sentry);
    ~cConfigFile();

    // Removes leading and trailing white space in place.
    static void TrimBlanks(std::string& text);

    std::string delimiter;   // between key and value
    std::string comment;     // starts a comment running to the line end
    std::string sentry;      // a line holding it ends the reading (empty: never looked for)
    std::map<std::string, std::string> contents;
};

// Reads key and value lines from in into config.contents.
std::istream& ParseConfigStream(std::istream& in, cConfigFile& config);
