// What the registry and the pass over the table folders share: what a file
// is (its identity as stat gives it), what each registered class slot was
// read from, and the noting of the set of tables in use. Inside the
// tablebase folder only; tablebase.h is its contract.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tablebase/tablebase.h"

// What stat says of a file: device, inode, size, modification and status
// change times. A write changes the modification time, which can be set
// back, and the status change time, which cannot: both count.
struct cTbFileId {
    uintmax_t device = 0;
    uintmax_t inode = 0;
    intmax_t size = 0;
    intmax_t modified = 0;
    long modifiedNs = 0;
    intmax_t changed = 0;
    long changedNs = 0;
    bool operator==(const cTbFileId&) const = default;
};

cTbFileId IdentityOf(const struct stat& info);
// A table file's identity, its times as the checks see them (see cTbCheckSeam).
cTbFileId TableIdentityOf(const struct stat& info);

// The clock the checks of table files judge times by, in nanoseconds (the
// real clock moved by tbCheckSeam.clockShiftNs).
intmax_t CheckClockNs();
// Whether a table file whose last change is that of identity could still be
// changed unseen by a write after `clock` (when it was read, CheckClockNs):
// within the grain of file times, two seconds.
bool ChangedTooLately(const cTbFileId& identity, intmax_t clock);

// Opens the file now under the name and reads its content key (see
// ContentOf): the open file, with *identity the file as it was read, when it
// is `size` bytes long, holds that key and did not change while the key was
// read; null otherwise. A compressed table whose file's status alone moved
// (a touch, a new link, the same bytes moved in over it) is known by this
// small read to be the table it was.
FILE* OpenSameContent(const std::string& name, uint64_t content, intmax_t size, cTbFileId* identity);

// What each registered slot was read from:
// - identity: the file as its reading began; a block read from a file that is
//   no longer that file is not used;
// - content: what the file held, a compressed file's header CRC (which covers
//   every block's CRC) and block count, 0 for a raw file, whose check reads
//   nothing of its content. A file rewritten within its times' grain keeps
//   its identity, not this;
// - finalCheck: false when the file had changed too lately for its times to
//   show a later write (see folder_pass.cpp): a block that fails then may be
//   such a write's, not damage.
struct cTbRegistration {
    cTbFileId identity;
    uint64_t content = 0;
    bool finalCheck = true;
};
extern cTbRegistration tbRegistered[TB_CLASS_COUNT + 1][2];

// A compressed table's content key, 0 for none (a raw table's).
uint64_t ContentOf(const cTbBlockIndex* index);

// Notes the tables in use now (none while they cannot be used): the version
// moves when they differ from those noted last.
void NoteSetInUse();
