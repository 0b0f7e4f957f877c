// Table registration: the directory scan that finds each class's table files,
// the checks a file must pass to be used, and the material trie that maps a
// position's piece counts to its class.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tablebase/emd.h"
#include "tablebase/tablebase.h"

uint32_t tbCompressedCount = 0;
uint64_t tbFileChecks = 0;

// ---------------------------------------------------------------------------
// Fatal errors
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void FatalExit() {
    fflush(stdout);
    std::exit(1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Material trie
// ---------------------------------------------------------------------------

namespace {

// One level of the trie: entries for the counts 0..limit. Levels 1-9 hold
// children, level 10 holds the leaf values (+id, -id or 0).
struct cTbTrieNode {
    int32_t limit;
    cTbTrieNode** child;  // levels 1-9
    int32_t* leaf;        // level 10
};

constexpr uint32_t TRIE_LEVELS = 10;
constexpr int32_t TRIE_MAX_MEN = 4;

cTbTrieNode tbMaterialTrie = {TRIE_MAX_MEN, nullptr, nullptr};
bool tbTrieBuilt = false;

cTbTrieNode* NewTrieNode(int32_t limit, uint32_t levelsBelow) {
    auto* node = static_cast<cTbTrieNode*>(TbAlloc(sizeof(cTbTrieNode)));
    node->limit = limit;
    node->child = nullptr;
    node->leaf = nullptr;
    const uint32_t entries = uint32_t(limit) + 1;
    if (levelsBelow > 0) {
        node->child = static_cast<cTbTrieNode**>(TbAlloc(entries * sizeof(cTbTrieNode*)));
        for (int32_t i = 0; i <= limit; ++i) node->child[i] = NewTrieNode(limit - i, levelsBelow - 1);
    } else {
        node->leaf = static_cast<int32_t*>(TbAlloc(entries * sizeof(int32_t)));
        for (int32_t i = 0; i <= limit; ++i) node->leaf[i] = 0;
    }
    return node;
}

// The leaf of the ten counts, or null when a count passes its node's limit.
int32_t* FindLeaf(const uint32_t counts[10]) {
    if (!tbTrieBuilt) return nullptr;
    const cTbTrieNode* node = &tbMaterialTrie;
    for (uint32_t level = 0; level + 1 < TRIE_LEVELS; ++level) {
        if (counts[level] > uint32_t(node->limit)) return nullptr;
        node = node->child[counts[level]];
    }
    if (counts[TRIE_LEVELS - 1] > uint32_t(node->limit)) return nullptr;
    return &node->leaf[counts[TRIE_LEVELS - 1]];
}

}  // namespace

void BuildMaterialTrie() {
    if (tbTrieBuilt) return;
    tbMaterialTrie.limit = TRIE_MAX_MEN;
    tbMaterialTrie.child =
        static_cast<cTbTrieNode**>(TbAlloc((TRIE_MAX_MEN + 1) * sizeof(cTbTrieNode*)));
    for (int32_t i = 0; i <= TRIE_MAX_MEN; ++i)
        tbMaterialTrie.child[i] = NewTrieNode(TRIE_MAX_MEN - i, TRIE_LEVELS - 2);
    tbTrieBuilt = true;
}

bool StoreMaterialLeaf(int32_t value, const uint32_t counts[10]) {
    int32_t* leaf = FindLeaf(counts);
    if (leaf == nullptr) return false;
    *leaf = value;
    return true;
}

int32_t FindTablebase(const uint32_t counts[10]) {
    const int32_t* leaf = FindLeaf(counts);
    return leaf == nullptr ? 0 : *leaf;
}

const char* CountNameLetters(uint32_t counts[5], const char* text) {
    for (uint32_t i = 0; i < 5; ++i) counts[i] = 0;
    for (; *text != '\0' && *text != 'k'; ++text) {
        switch (*text) {
            case 'n': ++counts[1]; break;
            case 'b': ++counts[2]; break;
            case 'r': ++counts[3]; break;
            case 'q': ++counts[4]; break;
            default: ++counts[0]; break;  // 'p' and anything unknown
        }
    }
    return text;
}

void ParseTablebaseName(uint32_t counts[10], const char* name) {
    const char* rest = CountNameLetters(counts, name[0] == '\0' ? name : name + 1);
    CountNameLetters(counts + 5, *rest == 'k' ? rest + 1 : rest);
}

bool RegisterMaterial(const cTbClassDesc& record) {
    uint32_t counts[10];
    ParseTablebaseName(counts, record.name);
    bool stored = StoreMaterialLeaf(int32_t(record.id), counts);
    if (stored && (record.flags & TB_FLAG_SYMMETRIC) == 0) {
        uint32_t swapped[10];
        for (uint32_t i = 0; i < 5; ++i) {
            swapped[i] = counts[i + 5];
            swapped[i + 5] = counts[i];
        }
        stored = StoreMaterialLeaf(-int32_t(record.id), swapped);
    }
    return stored;
}

// ---------------------------------------------------------------------------
// Registration state
// ---------------------------------------------------------------------------

bool TablebaseRegistered(uint32_t id, uint32_t slot) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return false;
    const cTbClassDesc& record = tbClasses[id];
    if (record.flags & TB_FLAG_SYMMETRIC) slot = 0;
    return !record.path[slot].empty();
}

namespace {

uint32_t tbSetVersion = 0;
// The tables in use as last noted: path and identity of each, in class
// order; empty while probing is off.
std::string tbSetInUse;
// False while the engine has no block cache for its tables.
bool tbTablesUsable = true;

}  // namespace

uint32_t TablebaseSetVersion() { return tbSetVersion; }

void UnregisterTable(uint32_t id, uint32_t slot) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return;
    cTbClassDesc& record = tbClasses[id];
    if (record.flags & TB_FLAG_SYMMETRIC) slot = 0;
    if (!record.path[slot].empty()) ++tbSetVersion;
    record.path[slot].clear();
    record.path[slot].shrink_to_fit();
}

void CloseTablebaseFiles() {
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            FILE*& file = tbClasses[id].file[slot];
            if (file != nullptr) {
                fclose(file);
                file = nullptr;
            }
        }
    }
}

FILE* OpenTableFile(const std::string& name) {
    // Non-blocking, so that a FIFO under a table's name cannot stall the engine;
    // its seek then fails like any unseekable file.
    const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A directory opens for reading here but holds no table: treat it as absent.
    struct stat info;
    const bool known = fstat(fd, &info) == 0;
    if (!known || S_ISDIR(info.st_mode)) {
        const int reason = known ? 0 : errno;
        close(fd);
        errno = reason;
        return nullptr;
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        const int reason = errno;
        close(fd);
        errno = reason;
    }
    return file;
}

namespace {

std::string JoinPath(const std::string& dir, const std::string& file) {
    if (dir.empty()) return file;
    return dir + "/" + file;
}

// The four names of a slot's table file, in the order they are tried: the raw
// "kqk.nbw", then the compressed "kqk.nbw.emd", "kqk_nbw.emd", "kqknbw.emd".
void TableFileNames(const std::string& dir, const cTbClassDesc& record, uint32_t slot,
                    std::string names[4]) {
    const std::string base = record.name;
    const char* letters = slot == 0 ? "nbw" : "nbb";
    names[0] = JoinPath(dir, base + "." + letters);
    names[1] = JoinPath(dir, base + "." + letters + ".emd");
    names[2] = JoinPath(dir, base + "_" + letters + ".emd");
    names[3] = JoinPath(dir, base + letters + ".emd");
}

// printf into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(size_t(length) + 1);
        vsnprintf(text.data(), text.size(), format, again);
        text.resize(size_t(length));
    }
    va_end(again);
    return text;
}

// The message of a raw table that cannot be used, or "" when its size holds
// exactly the class's entries.
std::string CheckRawTable(FILE* file, const std::string& name, const cTbClassDesc& record,
                          uint32_t slot) {
    if (fseeko(file, 0, SEEK_END) != 0) return Format("Fallo de %s en Seek", name.c_str());
    const off_t size = ftello(file);
    const uint64_t entryBytes = (record.flags & TB_FLAG_16BIT) ? 2 : 1;
    const uint64_t expected = uint64_t(record.positions[slot]) * entryBytes;
    if (size < 0 || uint64_t(size) != expected) return Format("%s corrupto", name.c_str());
    return std::string();
}

// Reads and checks a compressed table's header. "" with the block index in
// *out, or the message of the failed check with nothing allocated.
std::string CheckCompressedTable(FILE* file, const std::string& name, const cTbClassDesc& record,
                                 uint32_t slot, cTbBlockIndex** out) {
    *out = nullptr;
    ++tbCompressedCount;
    cTbBlockIndex* index = nullptr;
    const uint32_t code = ReadCompressedHeader(&index, file);
    if (code != 0 || index == nullptr) {
        if (index != nullptr) FreeTbBlockIndex(index);
        const std::string head = Format("Imposible leer el archivo %s - ", name.c_str());
        switch (TbErrorKind(code)) {
            case TB_ERR_READ: return head + "Error de lectura";
            case TB_ERR_MEMORY: return head + "Memoria insuficiente";
            case TB_ERR_CORRUPT: return head + "Archivo corrupto";
            default: return head + Format("Error %d", int(code));
        }
    }
    // A download cut short: the header is whole, the blocks it describes
    // end past the end of the file. It fails as a file shorter than its
    // header does, before any search reads a block of it.
    if (fseeko(file, 0, SEEK_END) != 0 || ftello(file) < off_t(index->blockOffsets[index->blockCount])) {
        FreeTbBlockIndex(index);
        return Format("Imposible leer el archivo %s - Error de lectura", name.c_str());
    }
    if (index->blockSize != TB_BLOCK_SIZE) {
        const std::string message = Format("%s: Tama\xF1o de bloque no soportado %d", name.c_str(),
                                           int(index->blockSize));
        FreeTbBlockIndex(index);
        return message;
    }
    const bool twoByte = (record.flags & TB_FLAG_16BIT) != 0;
    if (TbCompressedEntryCount(index, twoByte) != record.positions[slot]) {
        FreeTbBlockIndex(index);
        return Format(" %s corrupto", name.c_str());
    }
    *out = index;
    return std::string();
}

// The message of a file of the slot under the given form of name (0 raw,
// 1-3 compressed) that cannot be used, or "" with, for a compressed file, its
// block index in *index.
std::string CheckTableFile(FILE* file, const std::string& name, uint32_t form,
                           const cTbClassDesc& record, uint32_t slot, cTbBlockIndex** index) {
    *index = nullptr;
    return form == 0 ? CheckRawTable(file, name, record, slot)
                     : CheckCompressedTable(file, name, record, slot, index);
}

// ---------------------------------------------------------------------------
// What the checks found, file by file
// ---------------------------------------------------------------------------

// The verdict on a table file: what stat said of it when it was checked
// (device, inode, size, modification and status change times) and its
// message, "" for a good file. A registration pass keeps the verdict on every
// file it meets, by path; the next pass goes by them while a file stays the
// same:
// - a bad file is named with its message the first time a pass meets it,
//   and again only when it changes or is replaced, or after a pass that did
//   not meet it (another NalimovPath). Every "go" runs a pass: a file that
//   stays bad is not named at every move, nor opened again;
// - a good file of a slot that an earlier folder holds is opened and checked
//   once, not at every pass. A file taken for a slot is checked when it is
//   new or has changed; while it stays the same it keeps its registration
//   and block index (tbKeptTables);
// - a file that could not be opened is tried again at every pass (access can
//   come back without the file changing), and named again only when the
//   reason changes;
// - a file a block of which could not be read in a search is bad while it
//   stays the same, whichever passes come between: the checks of a pass read
//   no block, so they cannot find it out again.
struct cTbVerdict {
    std::string identity;
    std::string fault;
    bool unopened = false;  // the fault is the reason open gave
};
std::map<std::string, cTbVerdict> tbVerdictsOfLastPass;
std::map<std::string, cTbVerdict> tbVerdictsOfThisPass;
std::map<std::string, cTbVerdict> tbUnreadableFiles;

// The tables registered by the last pass, by path, while a pass runs, with
// their block indexes (null for a raw file). A file taken again whose last
// verdict still holds (the same identity) keeps its index; it is neither
// opened nor is its header read again. What the pass does not take again is
// freed at its end.
std::map<std::string, cTbBlockIndex*> tbKeptTables;

// The first reason other than "no such file" for which the check of a name
// in the folder being scanned failed; 0 while there is none.
int tbFolderFault = 0;

// The names in the folder being scanned, in lower case, read once per pass:
// of a slot's four file names (all in lower case) only those listed are
// looked at, which spares a pass some 1400 lookups per folder. Lower case,
// so that a file system that ignores case still finds "KQK.NBW" for
// "kqk.nbw". Null when the folder could not be listed: every name is then
// looked at.
const std::unordered_set<std::string>* tbFolderListing = nullptr;

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The folder's names when it can be listed and searched; false otherwise (a
// folder the engine may read but not enter is then looked at name by name,
// so that its line gives the reason).
bool ListFolder(const std::string& where, std::unordered_set<std::string>* names) {
    names->clear();
    DIR* folder = opendir(where.c_str());
    if (folder == nullptr) return false;
    while (const dirent* entry = readdir(folder)) names->insert(LowerCase(entry->d_name));
    closedir(folder);
    struct stat info;
    return stat((where + "/.").c_str(), &info) == 0;
}

// A write changes the modification time, which can be set back, and the
// status change time, which cannot: both are part of a file's identity.
std::string FileIdentity(const struct stat& info) {
    return Format("%ju %ju %jd %jd.%09ld %jd.%09ld", uintmax_t(info.st_dev), uintmax_t(info.st_ino),
                  intmax_t(info.st_size), intmax_t(info.st_mtim.tv_sec), long(info.st_mtim.tv_nsec),
                  intmax_t(info.st_ctim.tv_sec), long(info.st_ctim.tv_nsec));
}

// Keeps the verdict for the next pass, and names a bad file not named yet.
void RecordVerdict(const std::string& name, const cTbVerdict& verdict) {
    const auto Same = [&](const std::map<std::string, cTbVerdict>& verdicts) {
        const auto known = verdicts.find(name);
        return known != verdicts.end() && known->second.identity == verdict.identity &&
               known->second.fault == verdict.fault;
    };
    const bool named = !verdict.fault.empty() && (Same(tbVerdictsOfLastPass) || Same(tbVerdictsOfThisPass));
    tbVerdictsOfThisPass[name] = verdict;
    if (verdict.fault.empty() || named) return;
    // One UCI line: the engine's own message after the prefix.
    printf("info string %s\n", verdict.fault.c_str());
    fflush(stdout);
}

// The first of the slot's four names in dir that holds a good table, by the
// checks above, or "": every bad file met on the way is named once and left
// out. With index, the file is taken for the slot: the good file is opened and
// checked now and a compressed one's block index handed over in *index (null
// for a raw one). Without, a good verdict of the last pass on the same file
// will do.
std::string FindGoodTableFile(const std::string& dir, const cTbClassDesc& record, uint32_t slot,
                              cTbBlockIndex** index = nullptr) {
    const bool take = index != nullptr;
    cTbBlockIndex* found = nullptr;
    std::string names[4];
    TableFileNames(dir, record, slot, names);
    for (uint32_t form = 0; form < 4; ++form) {
        const std::string& name = names[form];
        if (tbFolderListing != nullptr &&
            tbFolderListing->count(name.substr(dir.empty() ? 0 : dir.size() + 1)) == 0)
            continue;
        struct stat info;
        if (stat(name.c_str(), &info) != 0) {
            // A folder the engine may not enter, a loop of links, ...: the
            // folder's line gives the reason.
            if (errno != ENOENT && errno != ENOTDIR && tbFolderFault == 0) tbFolderFault = errno;
            continue;
        }
        if (S_ISDIR(info.st_mode)) continue;
        cTbVerdict verdict{FileIdentity(info), std::string()};
        const auto known = tbVerdictsOfLastPass.find(name);
        const bool unchanged = known != tbVerdictsOfLastPass.end() && known->second.identity == verdict.identity &&
                               !known->second.unopened;
        // The table the last pass registered from this very file, unchanged
        // since: taken again as it is.
        const auto kept = take && unchanged && known->second.fault.empty() ? tbKeptTables.find(name)
                                                                          : tbKeptTables.end();
        // Another file by now than the one whose block failed is checked afresh.
        const auto unreadable = tbUnreadableFiles.find(name);
        if (unreadable != tbUnreadableFiles.end() && unreadable->second.identity == verdict.identity) {
            verdict.fault = unreadable->second.fault;
        } else if (kept != tbKeptTables.end()) {
            found = kept->second;
            tbKeptTables.erase(kept);
        } else if (unchanged && (!take || !known->second.fault.empty())) {
            verdict.fault = known->second.fault;
        } else {
            errno = 0;
            ++tbFileChecks;
            FILE* file = OpenTableFile(name);
            if (file == nullptr) {
                // A socket, a file the user may not read, ...: named with the
                // system's reason. errno stays 0 when it became a directory.
                const int reason = errno;
                if (reason == 0) continue;
                verdict.fault = Format("Imposible leer el archivo %s - %s", name.c_str(), strerror(reason));
                verdict.unopened = true;
            } else {
                verdict.fault = CheckTableFile(file, name, form, record, slot, &found);
                if (fstat(fileno(file), &info) == 0) verdict.identity = FileIdentity(info);
                fclose(file);
            }
        }
        RecordVerdict(name, verdict);
        if (verdict.fault.empty()) {
            if (take)
                *index = found;
            else if (found != nullptr)
                FreeTbBlockIndex(found);
            return name;
        }
    }
    return std::string();
}

// The tables in use now, each by its file's identity (the same path can hold
// another file by now), or none while they cannot be used; the version moves
// when they differ from those noted last.
void NoteSetInUse() {
    std::string set;
    for (uint32_t id = 1; tbTablesUsable && id <= TB_CLASS_COUNT; ++id) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const std::string& path = tbClasses[id].path[slot];
            if (path.empty()) continue;
            const auto verdict = tbVerdictsOfLastPass.find(path);
            set += path + '\n' + (verdict == tbVerdictsOfLastPass.end() ? "" : verdict->second.identity) + '\n';
        }
    }
    if (set != tbSetInUse) {
        tbSetInUse.swap(set);
        ++tbSetVersion;
    }
}

}  // namespace

void RejectUnreadableTable(uint32_t id, uint32_t slot, uint32_t block) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return;
    cTbClassDesc& record = tbClasses[id];
    if (record.flags & TB_FLAG_SYMMETRIC) slot = 0;
    const std::string& path = record.path[slot];
    struct stat info;
    if (!path.empty() && record.file[slot] != nullptr && fstat(fileno(record.file[slot]), &info) == 0) {
        tbUnreadableFiles[path] = cTbVerdict{
            FileIdentity(info),
            Format("Imposible leer el archivo %s - No se ha podido cargar el bloque %u", path.c_str(), block)};
    }
    UnregisterTable(id, slot);
}

void SetTablebasesUsable(bool usable) {
    tbTablesUsable = usable;
    NoteSetInUse();
}

bool RegisterTable(const std::string& dir, uint32_t id, uint32_t slot) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return false;
    cTbClassDesc& record = tbClasses[id];
    if (!record.path[slot].empty()) return true;

    cTbBlockIndex* index = nullptr;
    const std::string name = FindGoodTableFile(dir, record, slot, &index);
    if (name.empty()) return false;
    if (!RegisterMaterial(record)) {
        printf("Imposible registrar %s\n", name.c_str());
        if (index != nullptr) FreeTbBlockIndex(index);
        FatalExit();
    }
    record.path[slot] = name;
    record.blockIndex[slot] = index;
    return true;
}

namespace {

std::vector<cTbFolderScan> tbFolders;

}  // namespace

const std::vector<cTbFolderScan>& TablebaseFolders() { return tbFolders; }

namespace {

// Sets the last pass's registrations aside for this pass (tbKeptTables) and
// leaves every slot unregistered. A block index whose slot was dropped after
// a failed read is freed. Cached blocks and open files stay: they go when
// the pass finds another set of tables than the last one.
void SetRegistrationsAside() {
    for (uint32_t id = 0; id <= TB_CLASS_COUNT; ++id) {
        cTbClassDesc& record = tbClasses[id];
        for (uint32_t slot = 0; slot < 2; ++slot) {
            std::string& path = record.path[slot];
            cTbBlockIndex*& index = record.blockIndex[slot];
            if (!path.empty())
                tbKeptTables[path] = index;
            else if (index != nullptr)
                FreeTbBlockIndex(index);
            index = nullptr;
            path.clear();
            path.shrink_to_fit();
        }
    }
}

// Frees what the pass did not take again.
void ReleaseKeptTables() {
    for (auto& kept : tbKeptTables)
        if (kept.second != nullptr) FreeTbBlockIndex(kept.second);
    tbKeptTables.clear();
}

}  // namespace

int32_t InitTablebases(const char* pathList) {
    BuildEnumerationTables();
    BuildMaterialTrie();
    const uint32_t versionBefore = tbSetVersion;
    SetRegistrationsAside();

    uint32_t highest = 0;
    tbFolders.clear();
    tbVerdictsOfThisPass.clear();
    const std::string list = pathList == nullptr ? std::string() : std::string(pathList);
    // Folders already scanned in this pass, by their canonical path (or the
    // name as written when it names no folder): a folder named twice, also
    // as "", "." and "./", is scanned once.
    std::set<std::string> scanned;
    size_t start = 0;
    for (;;) {
        const size_t stop = list.find_first_of(",;", start);
        const std::string dir =
            list.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        const std::string where = dir.empty() ? std::string(".") : dir;
        // A name that is no directory holds no table: skip the some 1400 file
        // names it would be asked for at every "go".
        struct stat info;
        const bool found = stat(where.c_str(), &info) == 0;
        tbFolderFault = found || errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        const bool searchable = found && S_ISDIR(info.st_mode);
        std::string key = "?" + dir;
        if (searchable) {
            if (char* real = realpath(where.c_str(), nullptr)) {
                key = std::string("/") + real;
                free(real);
            }
        }
        if (scanned.insert(key).second) {
            cTbFolderScan scan{where, searchable, 0, std::string()};
            std::unordered_set<std::string> listing;
            tbFolderListing = searchable && ListFolder(where, &listing) ? &listing : nullptr;
            for (uint32_t id = 1; searchable && id <= TB_CLASS_COUNT; ++id) {
                const uint32_t slots = (tbClasses[id].flags & TB_FLAG_SYMMETRIC) ? 1 : 2;
                for (uint32_t slot = 0; slot < slots; ++slot) {
                    if (TablebaseRegistered(id, slot)) {
                        // An earlier folder holds the slot: this folder's file is
                        // checked and counted as if it came first, not used.
                        if (!FindGoodTableFile(dir, tbClasses[id], slot).empty()) ++scan.files;
                    } else if (RegisterTable(dir, id, slot)) {
                        ++scan.files;
                        if (id > highest) highest = id;
                    }
                }
            }
            tbFolderListing = nullptr;
            if (tbFolderFault != 0) scan.fault = strerror(tbFolderFault);
            tbFolders.push_back(scan);
        }
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    tbVerdictsOfLastPass.swap(tbVerdictsOfThisPass);
    tbVerdictsOfThisPass.clear();
    ReleaseKeptTables();

    // Cached blocks and open files belong to the tables they were read for:
    // with another set than the last one (or a table dropped since) they go,
    // so that no block of a file that changed is ever served. An unchanged
    // set keeps them.
    NoteSetInUse();
    if (tbSetVersion != versionBefore) ResetTablebaseCache();

    if (tbCompressedCount != 0 && tbDecoder == nullptr) {
        const uint32_t code = CreateDecoderContext(&tbDecoder, TB_BLOCK_SIZE);
        if (code != 0) {
            printf("No se ha podido cargar bloque: error %d\n", int(code));
            FatalExit();
        }
    }

    if (highest >= 146) return 6;
    if (highest >= 36) return 5;
    if (highest >= 6) return 4;
    if (highest >= 1) return 3;
    return 0;
}
