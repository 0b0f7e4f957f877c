// The pass over the table folders: every "go" (and every set of NalimovPath
// or NalimovCache) looks through the folders of the list, finds each class
// slot's table files by name, checks the files that are new or changed, says
// once what is wrong with a bad one, and registers the first good file of
// each slot. What a file was registered from and the set in use are the
// registry's (registration.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tablebase/emd.h"
#include "tablebase/registration.h"
#include "tablebase/tablebase.h"

uint32_t tbCompressedCount = 0;
uint64_t tbFileChecks = 0;
uint64_t tbFolderListings = 0;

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
// The times of table files
// ---------------------------------------------------------------------------

namespace {

// A file system's times move by its clock's grain: a few milliseconds here,
// two seconds on some file systems. Two writes within one grain leave a file
// (or a folder) with the times of the first, so what was read of it within
// the grain of its last change may already be out of date unseen.
constexpr intmax_t TIME_GRAIN_NS = 2000000000;

// A time in nanoseconds, held to the years 1827 to 2112 so that the
// difference of two never overflows: a file's modification time can be set
// to any year.
intmax_t Nanoseconds(intmax_t seconds, long ns) {
    constexpr intmax_t LIMIT = 4500000000;
    return std::clamp<intmax_t>(seconds, -LIMIT, LIMIT) * 1000000000 + ns;
}

}  // namespace

intmax_t CheckClockNs() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now.tv_sec, now.tv_nsec) + tbCheckSeam.clockShiftNs;
}

bool ChangedTooLately(const cTbFileId& identity, intmax_t clock) {
    return clock - Nanoseconds(identity.changed, identity.changedNs) < TIME_GRAIN_NS;
}

// ---------------------------------------------------------------------------
// The checks a table file must pass, and their messages
// ---------------------------------------------------------------------------

namespace {

// Why a table file cannot be used. Kept as a kind and a number, and turned
// into its message only when it is said, so that a pass over files that
// stay the same builds no text.
enum class eTbFault : uint8_t {
    NONE,
    SEEK_FAILED,  // a raw file that cannot be sought
    WRONG_SIZE,   // a raw file that does not hold exactly the class's entries
    READ_ERROR,   // a compressed header that cannot be read, or blocks that end past the file
    NO_MEMORY,    // no memory for a compressed header (or the decoder): tried again later
    CORRUPT,      // a compressed header that breaks the format
    OTHER_ERROR,  // any other failure of the header reader, with its code
    BLOCK_SIZE,   // a compressed file of another block size, with the size
    ENTRY_COUNT,  // a compressed file of another number of entries
    NOT_OPENED,   // the file could not be opened, with the system's reason
    BAD_BLOCK,    // a block could not be read in a search, with its number
};

struct cTbFault {
    eTbFault kind = eTbFault::NONE;
    int64_t detail = 0;
    bool operator==(const cTbFault&) const = default;
};

// Says why the file cannot be used, as one UCI line.
void SayFault(const char* name, const cTbFault& fault) {
    const char* head = "info string Imposible leer el archivo";
    switch (fault.kind) {
        case eTbFault::NONE: return;
        case eTbFault::SEEK_FAILED: printf("info string Fallo de %s en Seek\n", name); break;
        case eTbFault::WRONG_SIZE: printf("info string %s corrupto\n", name); break;
        case eTbFault::READ_ERROR: printf("%s %s - Error de lectura\n", head, name); break;
        case eTbFault::NO_MEMORY: printf("%s %s - Memoria insuficiente\n", head, name); break;
        case eTbFault::CORRUPT: printf("%s %s - Archivo corrupto\n", head, name); break;
        case eTbFault::OTHER_ERROR: printf("%s %s - Error %d\n", head, name, int(fault.detail)); break;
        case eTbFault::BLOCK_SIZE:
            printf("info string %s: Tama\xF1o de bloque no soportado %d\n", name, int(fault.detail));
            break;
        case eTbFault::ENTRY_COUNT: printf("info string  %s corrupto\n", name); break;
        case eTbFault::NOT_OPENED: printf("%s %s - %s\n", head, name, strerror(int(fault.detail))); break;
        case eTbFault::BAD_BLOCK:
            printf("%s %s - No se ha podido cargar el bloque %u\n", head, name, uint32_t(fault.detail));
            break;
    }
    fflush(stdout);
}

// A raw table must hold exactly the class's entries.
cTbFault CheckRawTable(FILE* file, const cTbClassDesc& record, uint32_t slot) {
    if (fseeko(file, 0, SEEK_END) != 0) return {eTbFault::SEEK_FAILED};
    const off_t size = ftello(file);
    const uint64_t entryBytes = (record.flags & TB_FLAG_16BIT) ? 2 : 1;
    const uint64_t expected = uint64_t(record.positions[slot]) * entryBytes;
    if (size < 0 || uint64_t(size) != expected) return {eTbFault::WRONG_SIZE};
    return {};
}

// Reads and checks a compressed table's header: no fault with the block
// index in *out, or the fault with nothing allocated.
cTbFault CheckCompressedTable(FILE* file, const cTbClassDesc& record, uint32_t slot, cTbBlockIndex** out) {
    *out = nullptr;
    // Every compressed block is decoded through the one decoder context: a
    // table that could not be decoded is not taken, as one whose header
    // finds no memory.
    if (tbDecoder == nullptr && CreateDecoderContext(&tbDecoder, TB_BLOCK_SIZE) != 0)
        return {eTbFault::NO_MEMORY};
    ++tbCompressedCount;
    cTbBlockIndex* index = nullptr;
    const uint32_t code = ReadCompressedHeader(&index, file);
    if (code != 0 || index == nullptr) {
        if (index != nullptr) FreeTbBlockIndex(index);
        switch (TbErrorKind(code)) {
            case TB_ERR_READ: return {eTbFault::READ_ERROR};
            case TB_ERR_MEMORY: return {eTbFault::NO_MEMORY};
            case TB_ERR_CORRUPT: return {eTbFault::CORRUPT};
            default: return {eTbFault::OTHER_ERROR, int64_t(code)};
        }
    }
    cTbFault fault;
    // A download cut short: the header is whole, the blocks it describes
    // end past the end of the file. It fails as a file shorter than its
    // header does, before any search reads a block of it.
    if (fseeko(file, 0, SEEK_END) != 0 || ftello(file) < off_t(index->blockOffsets[index->blockCount]))
        fault = {eTbFault::READ_ERROR};
    else if (index->blockSize != TB_BLOCK_SIZE)
        fault = {eTbFault::BLOCK_SIZE, int64_t(index->blockSize)};
    else if (TbCompressedEntryCount(index, (record.flags & TB_FLAG_16BIT) != 0) != record.positions[slot])
        fault = {eTbFault::ENTRY_COUNT};
    if (fault.kind != eTbFault::NONE)
        FreeTbBlockIndex(index);
    else
        *out = index;
    return fault;
}

// The checks of a file of the slot under the given form of name (0 raw, 1-3
// compressed); a good compressed file's block index in *index.
cTbFault CheckTableFile(FILE* file, uint32_t form, const cTbClassDesc& record, uint32_t slot,
                        cTbBlockIndex** index) {
    *index = nullptr;
    return form == 0 ? CheckRawTable(file, record, slot) : CheckCompressedTable(file, record, slot, index);
}

// ---------------------------------------------------------------------------
// Table file names
// ---------------------------------------------------------------------------

// A table file name's code: id * 8 + slot * 4 + form, where the forms are, in
// the order they are tried, the raw "kqk.nbw", then the compressed
// "kqk.nbw.emd", "kqk_nbw.emd" and "kqknbw.emd" ("nbb" for slot 1; a
// symmetric class has slot 0's names only). Codes sort by class, slot and
// form. Code 0 names no file.
//
// Both tables live in static storage: they are made at start-up, where
// running out of memory must end the engine with its own message, and this
// way they need none.
constexpr uint32_t NAME_CODES = (TB_CLASS_COUNT + 1) * 8;
constexpr size_t LONGEST_NAME = 15;
char tbNameOfCode[NAME_CODES][LONGEST_NAME + 1];  // "" for a code that names no file
// Open addressing by a hash of the name: a slot holds a code, 0 when empty.
constexpr uint32_t NAME_SLOTS = 4096;  // a power of two, over twice the names
uint16_t tbCodeOfName[NAME_SLOTS];
bool tbNamesBuilt = false;

uint32_t ClassOfCode(uint32_t code) { return code / 8; }
uint32_t SlotOfCode(uint32_t code) { return (code / 4) & 1; }
uint32_t FormOfCode(uint32_t code) { return code & 3; }

uint32_t NameSlot(std::string_view name) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (const char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    return h & (NAME_SLOTS - 1);
}

// The code of a table file name (lower case), or 0 for any other name.
uint32_t CodeOfName(std::string_view name) {
    for (uint32_t at = NameSlot(name);; at = (at + 1) & (NAME_SLOTS - 1)) {
        const uint32_t code = tbCodeOfName[at];
        if (code == 0 || name == tbNameOfCode[code]) return code;
    }
}

void BuildTableFileNames() {
    if (tbNamesBuilt) return;
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) {
        const char* base = tbClasses[id].name;
        const uint32_t slots = (tbClasses[id].flags & TB_FLAG_SYMMETRIC) ? 1 : 2;
        for (uint32_t slot = 0; slot < slots; ++slot) {
            const char* letters = slot == 0 ? "nbw" : "nbb";
            const uint32_t code = id * 8 + slot * 4;
            // The class, a separator, the letters, a suffix.
            const char* parts[4][2] = {{".", ""}, {".", ".emd"}, {"_", ".emd"}, {"", ".emd"}};
            for (uint32_t form = 0; form < 4; ++form) {
                char* name = tbNameOfCode[code + form];
                size_t length = 0;
                for (const char* part : {base, parts[form][0], letters, parts[form][1]})
                    for (; *part != '\0' && length < LONGEST_NAME; ++part) name[length++] = *part;
                name[length] = '\0';
                uint32_t at = NameSlot(name);
                while (tbCodeOfName[at] != 0) at = (at + 1) & (NAME_SLOTS - 1);
                tbCodeOfName[at] = uint16_t(code + form);
            }
        }
    }
    tbNamesBuilt = true;
}

// ---------------------------------------------------------------------------
// Folders and their table files, as the passes found them
// ---------------------------------------------------------------------------

// One table file name a folder holds, with the verdict of its checks: the
// file as it was when checked and why it cannot be used, if it cannot. A
// pass goes by the verdict of the pass before it while the file stays the
// same, so that a pass over files that have not changed costs a stat each:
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
// - a file whose header found no memory is no verdict on the file: it is
//   tried again after memory may have been given back
//   (RetryTablesRefusedForMemory), and named again when it fails again;
// - a file a block of which could not be read in a search is bad while it
//   stays the same, whichever passes come between (tbUnreadableFiles): the
//   checks of a pass read no block, so they cannot find it out again;
// - a verdict is final only when the file's last change was at least the
//   times' grain before the check (ChangedTooLately): a file checked sooner
//   is checked again by every pass until a check is final, since a write
//   within the grain would leave its identity as it was, and what such a
//   check finds wrong is said only once a final check finds it too. A file
//   that a pass sees changed with its status change time as it was (a file
//   `cp` has just cut to nothing, for a moment still with its old times) is
//   dated by the pass instead: its checks are final only once the grain has
//   passed since a pass first saw it so (SeeFileAs). A file first met by
//   this pass (at the set, in a folder newly listed, or not looked at by the
//   pass before) is judged by its times alone. A file that changed while it
//   was read gets no verdict at all: the next pass reads it again. Only a
//   file read by its content key whose key reads the same once more,
//   undisturbed, from the file then under its name is taken as it was;
// - a file that was good at its last check and whose identity changed
//   since, or whose check was not final, is checked by its content key
//   alone (ReadCompressedKey: a few bytes, where its header can be long):
//   while the key and the size are the same, the file's verdict, and for a
//   table in use its registration, block index and cached blocks, stay.
//   Its header is read whole only when they differ. A `touch`, `chmod` or
//   new hard link over a set of tables costs each changed file a small read.
struct cTbCandidate {
    uint16_t code = 0;
    bool checked = false;     // the verdict below is that of the file as `identity`
    bool finalCheck = false;  // that verdict is final
    bool named = false;       // its fault has been said
    uint32_t metInPass = 0;   // the last pass that looked at it
    uint32_t memoryEpoch = 0; // for NO_MEMORY: the epoch it was refused in
    cTbFileId identity;
    cTbFault fault;
    uint64_t content = 0;     // a good compressed file's content key (ContentOf), else 0
    cTbFileId seenIdentity;   // the file as the last pass that looked at it saw it ({}: met anew)
    intmax_t seenSince = 0;   // when a pass saw it change undated (CheckClockNs); 0: none
};

cTbCandidate CandidateOf(uint32_t code) {
    cTbCandidate candidate;
    candidate.code = uint16_t(code);
    return candidate;
}

// One folder of the list. Its table file names come from a listing of the
// folder, read again only when the folder itself changes (its own identity
// moves when a name in it is added, removed or renamed), so the other files
// in it cost a pass nothing; a folder that cannot be listed has every name
// looked at, so that its line gives the reason.
struct cTbFolder {
    std::string dir;          // as written in the list; "" is the working directory
    std::string where;        // the name it is looked up by: "." for ""
    std::string path;         // dir, "/" and the name being looked at (its capacity kept)
    size_t prefix = 0;        // the length of dir and "/"
    bool listed = false;      // the candidates come from a listing of the folder as `identity`
    bool recent = false;      // that listing was made too soon after the folder changed to be trusted
    cTbFileId identity;
    std::vector<cTbCandidate> candidates;  // by code
};

// A name added within the grain of the change before a listing leaves the
// folder's identity as it was (TIME_GRAIN_NS). A listing made that soon after
// a change is made again at the next pass.
bool ChangedLately(const struct stat& info, const timespec& now) {
    const intmax_t latest = std::max(Nanoseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec),
                                     Nanoseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec));
    return Nanoseconds(now.tv_sec, now.tv_nsec) - latest < TIME_GRAIN_NS;
}

// The folders of the list last scanned, one per name in the list, in its
// order, and that list.
std::vector<cTbFolder> tbFolderCache;
std::string tbFolderCacheList;
bool tbFolderCacheValid = false;

struct cTbUnreadable {
    cTbFileId identity;
    uint32_t block;
};
std::map<std::string, cTbUnreadable> tbUnreadableFiles;

// The registrations of the last pass while a pass runs, slot by slot: a file
// the pass takes again unchanged gets its path and block index back without
// being opened. What the pass does not take again is freed at its end.
struct cTbKeptTable {
    bool held = false;
    std::string path;
    cTbBlockIndex* index = nullptr;
    cTbFileId identity;
};
cTbKeptTable tbKeptTables[TB_CLASS_COUNT + 1][2];

uint32_t tbPassNumber = 0;
uint32_t tbMemoryEpoch = 1;
// Table files (and folders) the last pass could not take for want of memory.
uint32_t tbMemoryRefusals = 0;

// The first reason other than "no such file" for which the check of a name
// in the folder being scanned failed; 0 while there is none.
int tbFolderFault = 0;

std::vector<cTbFolderScan> tbFolders;

// The folder's table file names when it can be listed and searched (true);
// otherwise every name (false). A folder the engine may read but not enter
// is looked at name by name, so that its line gives the reason. The
// verdicts of names already known are kept.
bool ListFolder(cTbFolder& folder) {
    std::vector<cTbCandidate> found;
    bool listed = false;
    ++tbFolderListings;
    if (DIR* listing = opendir(folder.where.c_str())) {
        char lower[LONGEST_NAME + 1];
        while (const dirent* entry = readdir(listing)) {
            const size_t length = strlen(entry->d_name);
            if (length > LONGEST_NAME) continue;
            // Lower case, so that a file system that ignores case finds
            // "KQK.NBW" for "kqk.nbw", as the name's lookup would.
            for (size_t i = 0; i < length; ++i) {
                const char c = entry->d_name[i];
                lower[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
            }
            const uint32_t code = CodeOfName(std::string_view(lower, length));
            if (code != 0) found.push_back(CandidateOf(code));
        }
        closedir(listing);
        struct stat info;
        listed = stat((folder.where + "/.").c_str(), &info) == 0;
    }
    if (listed) {
        const auto byCode = [](const cTbCandidate& a, const cTbCandidate& b) { return a.code < b.code; };
        std::sort(found.begin(), found.end(), byCode);
        found.erase(std::unique(found.begin(), found.end(),
                                [](const cTbCandidate& a, const cTbCandidate& b) { return a.code == b.code; }),
                    found.end());
    } else {
        found.clear();
        for (uint32_t code = 0; code < NAME_CODES; ++code)
            if (tbNameOfCode[code][0] != '\0') found.push_back(CandidateOf(code));
    }
    // Both are in code order: what was known of a name stays with it.
    auto old = folder.candidates.begin();
    for (cTbCandidate& candidate : found) {
        while (old != folder.candidates.end() && old->code < candidate.code) ++old;
        if (old != folder.candidates.end() && old->code == candidate.code) candidate = *old;
    }
    folder.candidates.swap(found);
    return listed;
}

// One reading of a table file by its checks.
enum class eTbReadOutcome {
    READ,               // the verdict is of the file as `identity`
    NOT_OPENED,         // the file could not be opened: the fault says why
    NO_FILE,            // it is a directory by now: no table file there
    WRITTEN_MEANWHILE,  // a write landed while it was read: no verdict
};
struct cTbReading {
    eTbReadOutcome outcome = eTbReadOutcome::READ;
    cTbFault fault;
    cTbBlockIndex* index = nullptr;  // a good compressed file's, owned by the caller
    bool sameContent = false;        // the file holds the content expected: nothing else was read
    cTbFileId identity;              // the file as its reading began
    intmax_t clock = 0;              // when it began (CheckClockNs)
    bool finalCheck = true;          // see cTbRegistration
};

// The content key of an open compressed table file (see ContentOf), or the
// fault that kept it from being read.
cTbFault ReadContentKey(FILE* file, uint64_t* content) {
    uint32_t crc = 0, blocks = 0;
    if (ReadCompressedKey(file, &crc, &blocks) != 0) return {eTbFault::READ_ERROR};
    *content = uint64_t(crc) << 32 | blocks;
    return {};
}

}  // namespace

FILE* OpenSameContent(const std::string& name, uint64_t content, intmax_t size, cTbFileId* identity) {
    FILE* file = OpenTableFile(name);
    if (file == nullptr) return nullptr;
    struct stat before, after;
    uint64_t key = 0;
    bool same = fstat(fileno(file), &before) == 0 && intmax_t(before.st_size) == size &&
                ReadContentKey(file, &key).kind == eTbFault::NONE && key == content;
    if (same && tbCheckSeam.afterRead != nullptr) tbCheckSeam.afterRead(name.c_str());
    same = same && fstat(fileno(file), &after) == 0 && TableIdentityOf(after) == TableIdentityOf(before);
    if (!same) {
        fclose(file);
        return nullptr;
    }
    *identity = TableIdentityOf(before);
    return file;
}

namespace {

// Opens the file under the given form of name and checks it. The file is
// measured as its reading begins, which is the file the verdict is of, and
// again after it, which tells whether a write landed in between. With an
// expected content key (a compressed file good at its last check, of the
// size given), the file's key is read first: while it and the size are
// those expected, the file is good and nothing more is read.
cTbReading ReadTableFile(const std::string& name, uint32_t form, const cTbClassDesc& record, uint32_t slot,
                         uint64_t expectedContent = 0, intmax_t expectedSize = 0) {
    cTbReading reading;
    reading.clock = CheckClockNs();
    errno = 0;
    FILE* file = OpenTableFile(name);
    if (file == nullptr) {
        // A socket, a file the user may not read, ...: named with the
        // system's reason. errno stays 0 when it became a directory.
        reading.outcome = errno == 0 ? eTbReadOutcome::NO_FILE : eTbReadOutcome::NOT_OPENED;
        reading.fault = {eTbFault::NOT_OPENED, errno};
        return reading;
    }
    struct stat before, after;
    const bool measured = fstat(fileno(file), &before) == 0;
    bool keyRead = false;
    if (expectedContent != 0 && measured && intmax_t(before.st_size) == expectedSize) {
        uint64_t content = 0;
        keyRead = true;
        reading.sameContent = ReadContentKey(file, &content).kind == eTbFault::NONE && content == expectedContent;
    }
    if (!reading.sameContent)
        reading.fault = !keyRead || fseeko(file, 0, SEEK_SET) == 0
                            ? CheckTableFile(file, form, record, slot, &reading.index)
                            : cTbFault{eTbFault::READ_ERROR};
    if (tbCheckSeam.afterRead != nullptr) tbCheckSeam.afterRead(name.c_str());
    const bool measuredAgain = measured && fstat(fileno(file), &after) == 0;
    fclose(file);
    if (measuredAgain) reading.identity = TableIdentityOf(before);
    if (!measuredAgain || !(TableIdentityOf(after) == reading.identity)) {
        if (reading.index != nullptr) FreeTbBlockIndex(reading.index);
        reading.index = nullptr;
        // The file's status moved while its key was read: a new link, a
        // touch, or the same bytes moved in over it, as a backup does. The
        // key is read once more from the file now under the name; when that
        // reading is undisturbed and finds the key expected, the file is the
        // table it was. Nothing else read of a file that moved is used.
        const intmax_t clock = CheckClockNs();
        FILE* again =
            reading.sameContent ? OpenSameContent(name, expectedContent, expectedSize, &reading.identity) : nullptr;
        if (again == nullptr) {
            reading.outcome = eTbReadOutcome::WRITTEN_MEANWHILE;
            return reading;
        }
        fclose(again);
        reading.clock = clock;
    }
    reading.finalCheck = !ChangedTooLately(reading.identity, reading.clock);
    return reading;
}

// Notes that the file looks as `identity` now (at `clock`, 0 for not read
// yet). A file that changed while its status change time did not (a size cut
// to nothing by `cp`'s open, whose times follow a moment later) shows a
// change its times do not date: it is watched from now on, for the grain of
// its times, before a check of it is final. A change its times date, and a
// file met anew, are judged by the times.
void SeeFileAs(cTbCandidate& candidate, const cTbFileId& identity, intmax_t clock) {
    const cTbFileId& before = candidate.seenIdentity;
    if (before == identity) return;
    const bool dated = before == cTbFileId{} || before.changed != identity.changed ||
                       before.changedNs != identity.changedNs;
    candidate.seenSince = dated ? 0 : clock != 0 ? clock : CheckClockNs();
    candidate.seenIdentity = identity;
}

// Looks at one table file of the folder (from handle, an open handle on the
// folder, or by its path when handle is -1): true when it is good. With take,
// the slot is free and the good file is registered for it: an unchanged file
// taken by the last pass after a final check gets its registration back, any
// other is opened and checked now. A bad file is named once with its message
// (see cTbCandidate).
bool LookAtTableFile(cTbFolder& folder, int handle, cTbCandidate& candidate, bool take) {
    const uint32_t id = ClassOfCode(candidate.code);
    const uint32_t slot = SlotOfCode(candidate.code);
    cTbClassDesc& record = tbClasses[id];
    folder.path.resize(folder.prefix);
    folder.path += tbNameOfCode[candidate.code];
    const std::string& name = folder.path;

    struct stat info;
    const int looked = handle >= 0 ? fstatat(handle, tbNameOfCode[candidate.code], &info, 0)
                                   : stat(name.c_str(), &info);
    if (looked != 0) {
        // A folder the engine may not enter, a loop of links, ...: the
        // folder's line gives the reason.
        if (errno != ENOENT && errno != ENOTDIR && tbFolderFault == 0) tbFolderFault = errno;
        return false;
    }
    if (S_ISDIR(info.st_mode)) return false;
    cTbFileId identity = TableIdentityOf(info);
    const bool metLastPass = candidate.metInPass + 1 == tbPassNumber;
    candidate.metInPass = tbPassNumber;
    // Since when the file has looked as it does now (see cTbCandidate). A
    // file the last pass did not look at is met anew.
    if (!metLastPass) candidate.seenIdentity = {};
    SeeFileAs(candidate, identity, 0);
    const auto SeenAsRead = [&](const cTbReading& reading) {
        SeeFileAs(candidate, reading.identity, reading.clock);
        return candidate.seenSince == 0 || reading.clock - candidate.seenSince >= TIME_GRAIN_NS;
    };
    const bool known = candidate.checked && metLastPass && candidate.identity == identity;
    // Only a final verdict spares the file a reading.
    const bool trusted = known && candidate.finalCheck;
    cTbKeptTable& kept = tbKeptTables[id][slot];
    const eTbFault knownKind = known ? candidate.fault.kind : eTbFault::NONE;
    const bool retry = known && knownKind == eTbFault::NO_MEMORY && candidate.memoryEpoch != tbMemoryEpoch;

    cTbFault fault;
    cTbBlockIndex* index = nullptr;
    uint64_t content = 0;      // the content key of a good compressed file
    bool verdictKept = false;  // the last pass's verdict holds as it was
    bool finalCheck = true;    // the verdict now is final
    bool keptHere = false;     // the last pass's registration of the slot is taken back
    // The last pass registered the slot from this path: Kept, from this file
    // as it is now; KeptAs, with the given content (a raw file's is 0: the
    // file itself must be the same).
    const bool keptPath = take && kept.held && kept.path == name;
    const auto Kept = [&] { return keptPath && kept.identity == identity; };
    const auto KeptAs = [&](uint64_t key) {
        return keptPath && ContentOf(kept.index) == key && (key != 0 || kept.identity == identity);
    };
    const auto unreadable = tbUnreadableFiles.empty() ? tbUnreadableFiles.end() : tbUnreadableFiles.find(name);
    if (unreadable != tbUnreadableFiles.end() && unreadable->second.identity == identity) {
        fault = {eTbFault::BAD_BLOCK, int64_t(unreadable->second.block)};
    } else if (trusted && knownKind == eTbFault::NONE && (!take || Kept())) {
        // The same good file: nothing to read.
        keptHere = take;
        content = candidate.content;
    } else if (trusted && knownKind != eTbFault::NONE && knownKind != eTbFault::NOT_OPENED && !retry) {
        fault = candidate.fault;
        verdictKept = true;
    } else {
        ++tbFileChecks;
        // A good compressed file is checked by its content key first.
        const bool byKey = candidate.checked && metLastPass && candidate.fault.kind == eTbFault::NONE &&
                           candidate.content != 0 && identity.size == candidate.identity.size &&
                           (!take || KeptAs(candidate.content));
        const cTbReading reading = ReadTableFile(name, FormOfCode(candidate.code), record, slot,
                                                 byKey ? candidate.content : 0, candidate.identity.size);
        if (reading.outcome == eTbReadOutcome::NO_FILE) return false;
        if (reading.outcome == eTbReadOutcome::WRITTEN_MEANWHILE) {
            // What was read is of no one file: no verdict, no name; the next
            // pass reads the file again.
            candidate.checked = false;
            return false;
        }
        fault = reading.fault;
        index = reading.index;
        content = reading.sameContent ? candidate.content : ContentOf(index);
        if (reading.outcome == eTbReadOutcome::READ) {
            finalCheck = SeenAsRead(reading) && reading.finalCheck;
            identity = reading.identity;
        }
        if (fault.kind == eTbFault::NONE && KeptAs(content)) {
            // The last pass's registration read again, or its content key:
            // while its content is the same, it stays, with whatever is
            // cached of it.
            if (index != nullptr) FreeTbBlockIndex(index);
            index = nullptr;
            keptHere = true;
        } else if (fault.kind == eTbFault::NO_MEMORY && known && knownKind == eTbFault::NONE &&
                   candidate.identity == identity && (!take || Kept())) {
            // A good file read again only because its check was not final,
            // with no memory for a second block index beside the one in use:
            // the last verdict stands, not final, and the next pass reads the
            // file again.
            fault = {};
            finalCheck = false;
            keptHere = take;
            content = candidate.content;
        }
    }

    // A good file taken for a slot that finds no memory for its path is left
    // out as one whose header found none.
    if (fault.kind == eTbFault::NONE && take && !keptHere) {
        try {
            record.path[slot].assign(name);
        } catch (const std::bad_alloc&) {
            fault = {eTbFault::NO_MEMORY};
        }
    }

    const bool saidBefore = candidate.named && metLastPass && candidate.identity == identity &&
                            candidate.fault == fault && !retry;
    // What the checks found in the file may be a write's that its times do
    // not show yet (a header read halfway through a rewrite, a copy not
    // finished): it leaves the file out, and is said once a final check
    // finds it. A file that cannot be opened or finds no memory is said at
    // once: no write makes that.
    const bool held = !finalCheck && fault.kind != eTbFault::NOT_OPENED && fault.kind != eTbFault::NO_MEMORY;
    candidate.checked = true;
    candidate.finalCheck = finalCheck;
    candidate.identity = identity;
    candidate.fault = fault;
    candidate.content = fault.kind == eTbFault::NONE ? content : 0;
    if (fault.kind == eTbFault::NO_MEMORY) {
        ++tbMemoryRefusals;
        if (!verdictKept) candidate.memoryEpoch = tbMemoryEpoch;
    }
    if (fault.kind != eTbFault::NONE) {
        if (index != nullptr) FreeTbBlockIndex(index);
        if (!saidBefore && !held) SayFault(name.c_str(), fault);
        candidate.named = !held;
        return false;
    }
    candidate.named = false;
    if (!take) {
        if (index != nullptr) FreeTbBlockIndex(index);
        return true;
    }

    // The handle the cache holds on a file no longer under the table's name
    // goes: the same content moved in over it, or the slot taken anew after
    // its table was dropped in a search. The next block is read from the
    // file there now.
    const bool sameFile =
        keptHere && kept.identity.device == identity.device && kept.identity.inode == identity.inode;
    if (!sameFile && record.file[slot] != nullptr) {
        fclose(record.file[slot]);
        record.file[slot] = nullptr;
    }
    if (keptHere) {
        record.path[slot].swap(kept.path);
        record.blockIndex[slot] = kept.index;
        kept.held = false;
        kept.index = nullptr;
    } else {
        record.blockIndex[slot] = index;
    }
    tbRegistered[id][slot] = {identity, ContentOf(record.blockIndex[slot]), finalCheck};
    // The material lookup keeps a class once it is in (a table kept from the
    // last pass has it already).
    if (!keptHere && !RegisterMaterial(record)) {
        printf("Imposible registrar %s\n", name.c_str());
        FatalExit();
    }
    return true;
}

// Scans one folder (a directory, by stat's `info` of it, with handle as in
// LookAtTableFile): every slot it holds a good file of is counted, and a slot
// no earlier folder holds is taken.
void ScanFolder(cTbFolder& folder, int handle, const struct stat& info, cTbFolderScan* scan, uint32_t* highest) {
    const cTbFileId identity = IdentityOf(info);
    if (!folder.listed || folder.recent || !(folder.identity == identity)) {
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        folder.listed = ListFolder(folder);
        folder.identity = identity;
        folder.recent = ChangedLately(info, now);
    }
    std::vector<cTbCandidate>& candidates = folder.candidates;
    for (size_t i = 0; i < candidates.size();) {
        // The names of one slot, in the order they are tried.
        const uint32_t id = ClassOfCode(candidates[i].code);
        const uint32_t slot = SlotOfCode(candidates[i].code);
        size_t end = i + 1;
        while (end < candidates.size() && candidates[end].code / 4 == candidates[i].code / 4) ++end;
        // An earlier folder holds the slot: this folder's file is checked and
        // counted as if it came first, not used.
        const bool take = !TablebaseRegistered(id, slot);
        for (; i < end; ++i) {
            if (LookAtTableFile(folder, handle, candidates[i], take)) {
                ++scan->files;
                if (take && id > *highest) *highest = id;
                break;
            }
        }
        i = end;
    }
}

// Makes the folder records of the list, one per name in it, in its order,
// keeping what is known of the folders the last list had too.
void FoldersOfList(const std::string& list) {
    std::vector<cTbFolder> folders;
    size_t start = 0;
    for (;;) {
        const size_t stop = list.find_first_of(",;", start);
        std::string dir = list.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
        auto known = std::find_if(tbFolderCache.begin(), tbFolderCache.end(),
                                  [&](const cTbFolder& folder) { return folder.dir == dir && !folder.where.empty(); });
        cTbFolder folder;
        if (known != tbFolderCache.end()) {
            folder = std::move(*known);
            known->where.clear();  // taken
        } else {
            folder.dir = std::move(dir);
            folder.where = folder.dir.empty() ? std::string(".") : folder.dir;
            folder.prefix = folder.dir.empty() ? 0 : folder.dir.size() + 1;
            folder.path = folder.dir.empty() ? std::string() : folder.dir + "/";
            folder.path.reserve(folder.prefix + LONGEST_NAME);
        }
        folders.push_back(std::move(folder));
        if (stop == std::string::npos) break;
        start = stop + 1;
    }
    tbFolderCache.swap(folders);
    tbFolderCacheList = list;
}

// Sets the last pass's registrations aside for this pass (tbKeptTables) and
// leaves every slot unregistered. A block index whose slot was dropped after
// a failed read is freed. Cached blocks and open files stay: they go when
// the pass finds another set of tables than the last one.
void SetRegistrationsAside() {
    for (uint32_t id = 0; id <= TB_CLASS_COUNT; ++id) {
        cTbClassDesc& record = tbClasses[id];
        for (uint32_t slot = 0; slot < 2; ++slot) {
            cTbBlockIndex*& index = record.blockIndex[slot];
            cTbKeptTable& kept = tbKeptTables[id][slot];
            if (!record.path[slot].empty()) {
                kept.path.swap(record.path[slot]);
                kept.index = index;
                kept.identity = tbRegistered[id][slot].identity;
                kept.held = true;
            } else if (index != nullptr) {
                FreeTbBlockIndex(index);
            }
            index = nullptr;
            record.path[slot].clear();
        }
    }
}

// An open handle on a folder for the pass that scans it, closed when it goes
// (also when a pass is cut short for want of memory); -1 when the folder
// could not be opened.
class cTbFolderHandle {
public:
    explicit cTbFolderHandle(const std::string& where) {
#ifdef O_PATH
        constexpr int FLAGS = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
        constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
        fd_ = open(where.c_str(), FLAGS);
    }
    ~cTbFolderHandle() {
        if (fd_ >= 0) close(fd_);
    }
    cTbFolderHandle(const cTbFolderHandle&) = delete;
    cTbFolderHandle& operator=(const cTbFolderHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Frees what the pass did not take again.
void ReleaseKeptTables() {
    for (auto& slots : tbKeptTables) {
        for (cTbKeptTable& kept : slots) {
            if (kept.index != nullptr) FreeTbBlockIndex(kept.index);
            kept.index = nullptr;
            kept.held = false;
            kept.path.clear();
        }
    }
}

}  // namespace

void RejectUnreadableTable(uint32_t id, uint32_t slot, uint32_t block) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return;
    cTbClassDesc& record = tbClasses[id];
    if (record.flags & TB_FLAG_SYMMETRIC) slot = 0;
    const std::string& path = record.path[slot];
    // After a check that was not final the failure may be a write's that the
    // file's times do not show: the slot is only dropped, and the next pass
    // reads the file again.
    if (!path.empty() && tbRegistered[id][slot].finalCheck) {
        try {
            tbUnreadableFiles[path] = cTbUnreadable{tbRegistered[id][slot].identity, block};
        } catch (const std::bad_alloc&) {
            // Only dropped: the next pass checks the file again.
        }
    }
    UnregisterTable(id, slot);
}

void RetryTablesRefusedForMemory() { ++tbMemoryEpoch; }

bool TablesRefusedForMemory() { return tbMemoryRefusals != 0; }

void InitTablebaseStatics() {
    BuildEnumerationTables();
    BuildMaterialTrie();
    BuildTableFileNames();
}

bool RegisterTable(const std::string& dir, uint32_t id, uint32_t slot) {
    if (id < 1 || id > TB_CLASS_COUNT || slot > 1) return false;
    if (tbClasses[id].flags & TB_FLAG_SYMMETRIC) slot = 0;
    if (!tbClasses[id].path[slot].empty()) return true;
    InitTablebaseStatics();
    cTbFolder folder;
    folder.dir = dir;
    folder.prefix = dir.empty() ? 0 : dir.size() + 1;
    folder.path = dir.empty() ? std::string() : dir + "/";
    for (uint32_t form = 0; form < 4; ++form) {
        cTbCandidate candidate = CandidateOf(id * 8 + slot * 4 + form);
        if (LookAtTableFile(folder, -1, candidate, true)) return true;
    }
    return false;
}

const std::vector<cTbFolderScan>& TablebaseFolders() { return tbFolders; }

int32_t InitTablebases(const char* pathList) {
    InitTablebaseStatics();
    ++tbPassNumber;
    tbMemoryRefusals = 0;
    const uint32_t versionBefore = TablebaseSetVersion();
    SetRegistrationsAside();

    uint32_t highest = 0;
    size_t scanned = 0;  // the entries of tbFolders this pass filled
    try {
        const char* list = pathList == nullptr ? "" : pathList;
        if (!tbFolderCacheValid || tbFolderCacheList != list) {
            tbFolderCacheValid = false;
            FoldersOfList(list);
            tbFolderCacheValid = true;
        }
        // Folders already scanned in this pass: a folder named twice, also as
        // "", "." and "./" or through a link, is scanned once.
        struct cSeen {
            bool directory;
            uintmax_t device, inode;
            const std::string* name;
        };
        static std::vector<cSeen> seen;
        seen.clear();
        for (cTbFolder& folder : tbFolderCache) {
            // The names in a folder are looked up from a handle on it, which
            // spares every lookup the walk along the folder's path. Without
            // one the folder is looked at by its name, which gives the reason
            // it cannot be searched, if it cannot.
            const cTbFolderHandle handle(folder.where);
            struct stat info;
            const bool opened = handle.fd() >= 0 && fstat(handle.fd(), &info) == 0;
            const int at = opened ? handle.fd() : -1;
            const bool found = opened || stat(folder.where.c_str(), &info) == 0;
            tbFolderFault = found || errno == ENOENT || errno == ENOTDIR ? 0 : errno;
            // A name that is no directory holds no table.
            const bool searchable = found && S_ISDIR(info.st_mode);
            const bool again = std::any_of(seen.begin(), seen.end(), [&](const cSeen& s) {
                return searchable ? s.directory && s.device == uintmax_t(info.st_dev) && s.inode == uintmax_t(info.st_ino)
                                  : !s.directory && *s.name == folder.dir;
            });
            if (again) continue;
            seen.push_back({searchable, uintmax_t(info.st_dev), uintmax_t(info.st_ino), &folder.dir});
            if (scanned == tbFolders.size()) tbFolders.emplace_back();
            cTbFolderScan& scan = tbFolders[scanned++];
            scan.name = folder.where;
            scan.exists = searchable;
            scan.files = 0;
            scan.fault.clear();
            try {
                if (searchable) {
                    ScanFolder(folder, at, info, &scan, &highest);
                } else {
                    folder.listed = false;
                    folder.candidates.clear();
                }
            } catch (const std::bad_alloc&) {
                // No memory to list the folder: said as the folder's reason,
                // and listed again at the next pass.
                folder.listed = false;
                folder.candidates.clear();
                ++tbMemoryRefusals;
                tbFolderFault = ENOMEM;
            }
            if (tbFolderFault != 0) scan.fault = strerror(tbFolderFault);
        }
    } catch (const std::bad_alloc&) {
        // No memory for the list itself: what was taken stays, the rest is
        // looked at again at the next pass.
        tbFolderCacheValid = false;
        ++tbMemoryRefusals;
    }
    tbFolders.resize(scanned);
    ReleaseKeptTables();

    // Cached blocks and open files belong to the tables they were read for:
    // with another set than the last one (or a table dropped since) they go,
    // so that no block of a file that changed is ever served. An unchanged
    // set keeps them.
    NoteSetInUse();
    if (TablebaseSetVersion() != versionBefore) ResetTablebaseCache();

    if (highest >= 146) return 6;
    if (highest >= 36) return 5;
    if (highest >= 6) return 4;
    if (highest >= 1) return 3;
    return 0;
}
