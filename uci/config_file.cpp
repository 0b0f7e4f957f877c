// The configuration-file reader.
#include "uci/config_file.h"

#include <fstream>

namespace {

const char* const WHITE_SPACE = " \n\t\v\r\f";

bool IsBlank(const std::string& text) { return text.find_first_not_of(WHITE_SPACE) == std::string::npos; }

void CutAtComment(std::string& line, const std::string& comment) {
    if (comment.empty())
        return;
    size_t at = line.find(comment);
    if (at != std::string::npos)
        line.erase(at);
}

bool HoldsSentry(const std::string& line, const std::string& sentry) {
    return !sentry.empty() && line.find(sentry) != std::string::npos;
}

// One line as a text-mode read gives it: without its line end, and without
// the CR of a CR LF line end, so a file written on Windows reads the same.
bool GetTextLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

}  // namespace

cConfigFile::cConfigFile(const std::string& fileName, const std::string& delimiter,
                         const std::string& comment, const std::string& sentry)
    : delimiter(delimiter), comment(comment), sentry(sentry) {
    std::ifstream in(fileName);
    if (in.is_open())
        ParseConfigStream(in, *this);
}

cConfigFile::~cConfigFile() = default;

void cConfigFile::TrimBlanks(std::string& text) {
    size_t first = text.find_first_not_of(WHITE_SPACE);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(WHITE_SPACE);
    text = text.substr(first, last - first + 1);
}

// Each line with the delimiter is split at its first delimiter into a trimmed key and value. Later
// lines without a delimiter join the value on new lines, until a blank line ends it. A line that
// stops the joining is held in nextLine and read first in the next round.
std::istream& ParseConfigStream(std::istream& in, cConfigFile& config) {
    std::string nextLine;  // a line read ahead while collecting a value
    // Runs on past the stream's end while a read-ahead line is still waiting, so a last held line
    // is not lost.
    while (!in.fail() || !nextLine.empty()) {
        std::string line;
        if (!nextLine.empty()) {
            line.swap(nextLine);
        } else if (!GetTextLine(in, line)) {
            line.clear();
        }
        CutAtComment(line, config.comment);
        // Checked after the comment is cut, so a sentry inside a comment does not end the reading.
        if (HoldsSentry(line, config.sentry))
            break;
        // For "a = b = c" with delimiter "=", the key is "a " and the value " b = c", trimmed to
        // "a" and "b = c".
        size_t at = line.find(config.delimiter);
        if (at == std::string::npos)
            continue;
        std::string key = line.substr(0, at);
        std::string value = line.substr(at + config.delimiter.size());

        // Lines that follow without a delimiter continue the value.
        while (!in.fail()) {
            if (!GetTextLine(in, nextLine))
                nextLine.clear();
            if (IsBlank(nextLine))
                break;
            std::string cut = nextLine;
            CutAtComment(cut, config.comment);
            if (cut.find(config.delimiter) != std::string::npos || HoldsSentry(cut, config.sentry))
                break;
            // A continuation line that is only a comment adds nothing, yet does not end the value
            // either.
            if (!IsBlank(cut)) {
                value += '\n';
                value += cut;
            }
            nextLine.clear();
        }
        // Trimming after the joining keeps the inner line breaks: " x\n y " becomes "x\n y".
        cConfigFile::TrimBlanks(key);
        cConfigFile::TrimBlanks(value);
        // A key seen again takes the later value.
        config.contents[key] = value;
    }
    return in;
}
