// The class registry: the material trie that maps a position's piece counts
// to its class, what each class slot is registered from and its open file,
// and the noting of the set of tables in use. The pass over the table
// folders that registers the files is in folder_pass.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>

#include "tablebase/emd.h"
#include "tablebase/registration.h"
#include "tablebase/tablebase.h"

cTbCheckSeam tbCheckSeam;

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

cTbFileId IdentityOf(const struct stat& info) {
    return cTbFileId{uintmax_t(info.st_dev),     uintmax_t(info.st_ino),     intmax_t(info.st_size),
                     intmax_t(info.st_mtim.tv_sec), long(info.st_mtim.tv_nsec), intmax_t(info.st_ctim.tv_sec),
                     long(info.st_ctim.tv_nsec)};
}

// A table file's identity, its times as the checks see them (see cTbCheckSeam).
cTbFileId TableIdentityOf(const struct stat& info) {
    cTbFileId identity = IdentityOf(info);
    if (tbCheckSeam.frozenTimeNs != 0) {
        identity.modified = identity.changed = intmax_t(tbCheckSeam.frozenTimeNs / 1000000000);
        identity.modifiedNs = identity.changedNs = long(tbCheckSeam.frozenTimeNs % 1000000000);
    }
    return identity;
}

cTbRegistration tbRegistered[TB_CLASS_COUNT + 1][2];

uint64_t ContentOf(const cTbBlockIndex* index) {
    return index == nullptr ? 0 : uint64_t(index->headerCrc) << 32 | index->blockCount;
}

namespace {

uint32_t tbSetVersion = 0;
// False while the engine has no block cache for its tables.
bool tbTablesUsable = true;

// The tables in use as last noted, slot by slot: the file's path (empty for
// none, and for every slot while the tables cannot be used), identity and
// content.
struct cTbNotedTable {
    std::string path;
    cTbFileId identity;
    uint64_t content = 0;
};
cTbNotedTable tbNotedSet[TB_CLASS_COUNT + 1][2];

}  // namespace

void UnregisterTable(uint32_t id, uint32_t slot) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return;
    cTbClassDesc& record = tbClasses[id];
    if (record.flags & TB_FLAG_SYMMETRIC) slot = 0;
    if (!record.path[slot].empty()) ++tbSetVersion;
    record.path[slot].clear();
    record.path[slot].shrink_to_fit();
}

bool TableFileUnchanged(uint32_t id, uint32_t slot, FILE* file) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1 || file == nullptr) return false;
    struct stat info;
    return fstat(fileno(file), &info) == 0 && TableIdentityOf(info) == tbRegistered[id][slot].identity;
}

bool FollowSameTableFile(uint32_t id, uint32_t slot) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return false;
    cTbClassDesc& record = tbClasses[id];
    cTbRegistration& registered = tbRegistered[id][slot];
    if (record.path[slot].empty() || registered.content == 0) return false;
    const intmax_t clock = CheckClockNs();
    cTbFileId identity;
    FILE* file = OpenSameContent(record.path[slot], registered.content, registered.identity.size, &identity);
    if (file == nullptr) return false;
    if (record.file[slot] != nullptr) fclose(record.file[slot]);
    record.file[slot] = file;
    registered.identity = identity;
    // A write within the grain of the new times would go unseen: a block
    // that fails till then may be such a write's.
    registered.finalCheck = !ChangedTooLately(identity, clock);
    return true;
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

// ---------------------------------------------------------------------------
// The set of tables in use
// ---------------------------------------------------------------------------

uint32_t TablebaseSetVersion() { return tbSetVersion; }

// The tables in use now, each by its content (a compressed table) or its
// file's identity (a raw one, whose check reads nothing of its content: the
// same path can hold another file by now), or none while they cannot be
// used; the version moves when they differ from those noted last.
void NoteSetInUse() {
    static const std::string none;
    bool moved = false;
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) {
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const std::string& path = tbTablesUsable ? tbClasses[id].path[slot] : none;
            const cTbRegistration in = path.empty() ? cTbRegistration{} : tbRegistered[id][slot];
            const cTbFileId& identity = in.identity;
            const uint64_t content = in.content;
            cTbNotedTable& noted = tbNotedSet[id][slot];
            // A compressed table is the same while its content is (its
            // file's times may move); a raw one while its file is the same.
            if (noted.path == path && noted.content == content && (content != 0 || noted.identity == identity))
                continue;
            moved = true;
            noted.identity = identity;
            noted.content = content;
            try {
                noted.path = path;
            } catch (const std::bad_alloc&) {
                noted.path.clear();  // noted as none: this slot counts as changed again next time
            }
        }
    }
    if (moved) ++tbSetVersion;
}

void SetTablebasesUsable(bool usable) {
    tbTablesUsable = usable;
    NoteSetInUse();
}
