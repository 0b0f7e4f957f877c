/*
 * Creates uniquely named directories with mkdtemp, and cTempDir deletes its directory tree when
 * destroyed.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

std::string MakeTempDir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/tovrek-test-" +
                          (tag.empty() ? "" : tag + "-") + "XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the new path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

cTempDir::cTempDir(const std::string& tag) : path_(MakeTempDir(tag)) {}

cTempDir::~cTempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}
