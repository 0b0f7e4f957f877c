// Fresh directories under the system's temporary directory ($TMPDIR, else /tmp).
#pragma once

#include <string>

// A fresh empty directory named tovrek-test-TAG-XXXXXX; the caller removes it.
// Throws std::runtime_error when none can be made.
std::string MakeTempDir(const std::string& tag = "");

// A fresh empty directory removed again, with all it holds, when the object goes.
class cTempDir {
public:
    explicit cTempDir(const std::string& tag = "");
    ~cTempDir();
    cTempDir(const cTempDir&) = delete;
    cTempDir& operator=(const cTempDir&) = delete;
    const std::string& Path() const { return path_; }
    // The path of a file inside the directory.
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
