// The class table, the material lookup, and the registration of table files
// from the listed directories, with the fatal errors of malformed files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "tablebase/emd.h"
#include "tests/tablebase/test_support.h"

using namespace tbtest;

namespace {

uint32_t IdOf(const char* name) {
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id)
        if (strcmp(tbClasses[id].name, name) == 0) return id;
    return 0;
}

// Counts {p, n, b, r, q} of white then black.
std::vector<uint32_t> Counts(std::initializer_list<uint32_t> c) { return std::vector<uint32_t>(c); }

// Restores the working directory when it goes.
struct cChangeDir {
    std::string old;
    explicit cChangeDir(const std::string& to) {
        char buf[4096];
        old = getcwd(buf, sizeof buf) != nullptr ? buf : "/";
        if (chdir(to.c_str()) != 0) abort();
    }
    ~cChangeDir() {
        if (chdir(old.c_str()) != 0) abort();
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Class table
// ---------------------------------------------------------------------------

TEST(ClassTable, HoldsEveryClassOnceInIdOrder) {
    std::set<std::string> names;
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) {
        const cTbClassDesc& r = tbClasses[id];
        EXPECT_EQ(r.id, id);
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        // A name is "k", the first side's men, "k", the second side's men,
        // each side in the order q r b n p.
        const std::string name = r.name;
        ASSERT_EQ(name[0], 'k');
        const size_t second = name.find('k', 1);
        ASSERT_NE(second, std::string::npos) << name;
        for (const std::string& side : {name.substr(1, second - 1), name.substr(second + 1)})
            for (size_t i = 1; i < side.size(); ++i)
                EXPECT_LE(std::string("qrbnp").find(side[i - 1]),
                          std::string("qrbnp").find(side[i]))
                    << name;
        const size_t men = name.size() - 2;
        const size_t expectedMen = id <= 5 ? 1 : id <= 35 ? 2 : id <= 145 ? 3 : 4;
        EXPECT_EQ(men, expectedMen) << name;
    }
    EXPECT_STREQ(tbClasses[0].name, "kk");
}

TEST(ClassTable, FlagsMarkExactlyTheSymmetricAndSixteenBitClasses) {
    const std::set<uint32_t> symmetric = {8, 11, 15, 20, 146, 150, 159, 178};
    const std::set<uint32_t> wide = {151, 152, 153, 162};
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id) {
        const cTbClassDesc& r = tbClasses[id];
        EXPECT_EQ((r.flags & TB_FLAG_SYMMETRIC) != 0, symmetric.count(id) == 1) << r.name;
        EXPECT_EQ((r.flags & TB_FLAG_16BIT) != 0, wide.count(id) == 1) << r.name;
        if (r.flags & TB_FLAG_SYMMETRIC) {
            EXPECT_EQ(r.positions[0], r.positions[1]) << r.name;
        }
    }
}

TEST(ClassTable, SizesAndIndexFunctions) {
    struct cCase {
        const char* name;
        uint32_t id;
        uint32_t positions0, positions1;
    };
    const cCase cases[] = {
        {"kpk", 1, 81664, 84012},           {"krk", 4, 27030, 28644},
        {"kqk", 5, 25629, 28644},           {"kpkp", 6, 3863492, 3863492},
        {"knkn", 8, 1603202, 1603202},      {"kqqk", 35, 698739, 873642},
        {"kppkp", 36, 84219361, 89391280},  {"kbpkq", 55, 289027680, 288610560},
        {"kpppk", 111, 26061704, 28388716}, {"krbknn", 153, 2822371200u, 2602976160u},
        {"kqqkqq", 178, 1237357440, 1237357440},
    };
    for (const cCase& c : cases) {
        EXPECT_EQ(IdOf(c.name), c.id) << c.name;
        EXPECT_EQ(tbClasses[c.id].positions[0], c.positions0) << c.name;
        EXPECT_EQ(tbClasses[c.id].positions[1], c.positions1) << c.name;
    }
    EXPECT_EQ(tbClasses[1].indexFn[0], &CalcIndexKpkW);
    EXPECT_EQ(tbClasses[5].indexFn[1], &CalcIndexKqkB);
    EXPECT_EQ(tbClasses[35].indexFn[0], &CalcIndexKqqkW);
    EXPECT_EQ(tbClasses[36].indexFn[0], &CalcIndexKppkpW);
    EXPECT_EQ(tbClasses[110].indexFn[1], &CalcIndexKqqkqB);
    EXPECT_EQ(tbClasses[111].indexFn[1], &CalcIndexKpppkB);
    EXPECT_EQ(tbClasses[146].indexFn[1], &CalcIndexKnnknnB);
    EXPECT_EQ(tbClasses[178].indexFn[0], &CalcIndexKqqkqqW);
    // Every class has both functions; only the placeholder record has none.
    EXPECT_EQ(tbClasses[0].indexFn[0], nullptr);
    for (uint32_t id = 1; id <= TB_CLASS_COUNT; ++id)
        for (uint32_t slot = 0; slot < 2; ++slot) EXPECT_NE(tbClasses[id].indexFn[slot], nullptr) << id;
}

// ---------------------------------------------------------------------------
// Material lookup
// ---------------------------------------------------------------------------

TEST(MaterialTrie, NamesParseIntoCounts) {
    struct cCase {
        const char* name;
        std::vector<uint32_t> counts;
    };
    const cCase cases[] = {
        {"kqk", Counts({0, 0, 0, 0, 1, 0, 0, 0, 0, 0})},
        {"kbnkp", Counts({0, 1, 1, 0, 0, 1, 0, 0, 0, 0})},
        {"kppkp", Counts({2, 0, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"kqrkbb", Counts({0, 0, 0, 1, 1, 0, 0, 2, 0, 0})},
        {"kxk", Counts({1, 0, 0, 0, 0, 0, 0, 0, 0, 0})},  // unknown letters count as pawns
    };
    for (const cCase& c : cases) {
        uint32_t counts[10];
        ParseTablebaseName(counts, c.name);
        EXPECT_EQ(std::vector<uint32_t>(counts, counts + 10), c.counts) << c.name;
    }
    uint32_t five[5];
    EXPECT_STREQ(CountNameLetters(five, "rnkq"), "kq");
}

TEST(MaterialTrie, FindsRegisteredMaterialWithEitherColour) {
    BuildEnumerationTables();
    BuildMaterialTrie();
    ASSERT_TRUE(RegisterMaterial(tbClasses[5]));   // kqk
    ASSERT_TRUE(RegisterMaterial(tbClasses[8]));   // knkn, symmetric
    ASSERT_TRUE(RegisterMaterial(tbClasses[56]));  // kbnkp
    const uint32_t queen[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const uint32_t blackQueen[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const uint32_t knights[10] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 0};
    const uint32_t bnp[10] = {0, 1, 1, 0, 0, 1, 0, 0, 0, 0};
    const uint32_t pbn[10] = {1, 0, 0, 0, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(FindTablebase(queen), 5);
    EXPECT_EQ(FindTablebase(blackQueen), -5);
    EXPECT_EQ(FindTablebase(knights), 8);
    EXPECT_EQ(FindTablebase(bnp), 56);
    EXPECT_EQ(FindTablebase(pbn), -56);
}

TEST(MaterialTrie, HoldsNothingBeyondFourMen) {
    BuildEnumerationTables();
    BuildMaterialTrie();
    const uint32_t fourPawns[10] = {4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t fiveMen[10] = {1, 1, 1, 1, 0, 1, 0, 0, 0, 0};
    const uint32_t huge[10] = {0, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0};
    EXPECT_EQ(FindTablebase(fourPawns), 0);
    EXPECT_EQ(FindTablebase(fiveMen), 0);
    EXPECT_EQ(FindTablebase(huge), 0);
    EXPECT_FALSE(StoreMaterialLeaf(7, fiveMen));
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

TEST(Registration, RegistersEveryFixtureTableAndReportsFourPieces) {
    EXPECT_EQ(InitOn(FixtureDir()), 4);
    EXPECT_EQ(nalimov.maxPieces, 4);
    for (const std::string& name : tbfixture::FixtureClassNames()) {
        const uint32_t id = IdOf(name.c_str());
        EXPECT_TRUE(TablebaseRegistered(id, 0)) << name;
        EXPECT_TRUE(TablebaseRegistered(id, 1)) << name;
        EXPECT_EQ(tbClasses[id].path[0], FixtureDir() + "/" + name + ".nbw");
        EXPECT_EQ(tbClasses[id].path[1], FixtureDir() + "/" + name + ".nbb");
    }
    EXPECT_FALSE(TablebaseRegistered(IdOf("kqkq"), 0));
}

TEST(Registration, HighestClassSetsMaxPieces) {
    cTempDir three("three");
    AddFixture(three, "kqk.nbw");
    AddFixture(three, "kqk.nbb");
    EXPECT_EQ(InitOn(three.Path()), 3);
    EXPECT_TRUE(TablebaseRegistered(5, 0));
    EXPECT_TRUE(TablebaseRegistered(5, 1));
    const uint32_t queen[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    const uint32_t blackQueen[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(FindTablebase(queen), 5);
    EXPECT_EQ(FindTablebase(blackQueen), -5);

    // A six-man class (here 16-bit, a sparse file of the right size) makes it 6.
    cTempDir six("six");
    WriteSparseFile(six.File("kbnknn.nbw"), tbClasses[147].positions[0]);
    EXPECT_EQ(InitOn(six.Path()), 6);
    EXPECT_TRUE(TablebaseRegistered(147, 0));
    EXPECT_FALSE(TablebaseRegistered(147, 1));

    cTempDir empty("empty");
    EXPECT_EQ(InitOn(empty.Path()), 0);
    EXPECT_EQ(nalimov.cacheBuffer, nullptr);
}

TEST(Registration, FirstDirectoryThatHoldsASlotWins) {
    cTempDir a("a"), b("b");
    AddFixture(a, "kpk.nbw");
    AddFixture(b, "kpk.nbw");
    AddFixture(b, "kpk.nbb");
    InitOn(a.Path() + ";" + b.Path());
    EXPECT_EQ(tbClasses[1].path[0], a.File("kpk.nbw"));
    EXPECT_EQ(tbClasses[1].path[1], b.File("kpk.nbb"));
    InitOn(b.Path() + "," + a.Path());
    EXPECT_EQ(tbClasses[1].path[0], b.File("kpk.nbw"));
}

TEST(Registration, EmptyNamesStandForTheWorkingDirectory) {
    cTempDir a("a"), b("b"), cwd("cwd");
    AddFixture(a, "kpk.nbw");
    AddFixture(b, "kqk.nbw");
    AddFixture(cwd, "krk.nbw");
    cChangeDir inside(cwd.Path());
    InitOn(a.Path() + ",," + b.Path());
    EXPECT_EQ(tbClasses[1].path[0], a.File("kpk.nbw"));
    EXPECT_EQ(tbClasses[5].path[0], b.File("kqk.nbw"));
    EXPECT_EQ(tbClasses[4].path[0], "krk.nbw");
    InitOn("");
    EXPECT_EQ(tbClasses[4].path[0], "krk.nbw");
    EXPECT_FALSE(TablebaseRegistered(1, 0));
    InitOn(";" + a.Path());
    EXPECT_TRUE(TablebaseRegistered(4, 0));
    EXPECT_TRUE(TablebaseRegistered(1, 0));
}

TEST(Registration, NamesThatAreNoDirectoryAreSkipped) {
    // A missing directory and a plain file in the list hold no tables; the
    // directories after them still register theirs.
    cTempDir a("a"), b("b");
    AddFixture(a, "kpk.nbw");
    AddFixture(b, "kqk.nbw");
    const std::string plainFile = a.File("kpk.nbw");
    InitOn(a.Path() + "/missing;" + plainFile + "," + b.Path() + "," + a.Path());
    EXPECT_EQ(tbClasses[5].path[0], b.File("kqk.nbw"));
    EXPECT_EQ(tbClasses[1].path[0], a.File("kpk.nbw"));
}

TEST(Registration, DirectoriesOfAnyLengthJoinWithSlash) {
    // A directory name past 1023 characters, built from nested short names.
    cTempDir root("long");
    std::string dir = root.Path();
    while (dir.size() < 1300) {
        dir += "/" + std::string(100, 'd');
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    }
    CopyFile(FixtureDir() + "/kqk.nbw", dir + "/kqk.nbw");
    EXPECT_EQ(InitOn(dir), 3);
    EXPECT_EQ(tbClasses[5].path[0], dir + "/kqk.nbw");
}

TEST(Registration, AFolderNamedTwiceIsScannedOnce) {
    // "", "." and "./" all name the working directory; a folder written with
    // a trailing slash or through ".." is the same folder. Each is scanned
    // once, in the place of its first name; names of no folder once each.
    cTempDir a("a"), cwd("cwd");
    AddFixture(a, "kpk.nbw");
    AddFixture(a, "kpk.nbb");
    AddFixture(cwd, "krk.nbw");
    cChangeDir inside(cwd.Path());
    const std::string missing = a.Path() + "/missing";
    const std::string list = ";.;./;" + cwd.Path() + ";" + a.Path() + "," + a.Path() + "/;" + missing +
                             ";" + a.Path() + "/../" + a.Path().substr(a.Path().rfind('/') + 1) + ";" +
                             missing + ";";
    EXPECT_EQ(InitOn(list), 3);
    const std::vector<cTbFolderScan>& folders = TablebaseFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].name, ".");
    EXPECT_TRUE(folders[0].exists);
    EXPECT_EQ(folders[0].files, 1u);
    EXPECT_EQ(folders[1].name, a.Path());
    EXPECT_EQ(folders[1].files, 2u);
    EXPECT_EQ(folders[2].name, missing);
    EXPECT_FALSE(folders[2].exists);
    EXPECT_EQ(tbClasses[4].path[0], "krk.nbw");

    // 127 empty names, a list of separators only: one scan of the working directory.
    EXPECT_EQ(InitOn(std::string(127, ';')), 3);
    ASSERT_EQ(TablebaseFolders().size(), 1u);
    EXPECT_EQ(TablebaseFolders()[0].files, 1u);
}

TEST(Registration, ListsAndFoldersOfAnyLength) {
    // Folders near the system's path limit, each named twice, in a list of
    // more than 8000 characters: no fixed buffer cuts a name.
    cTempDir root("deep");
    std::string first = root.Path() + "/1", second = root.Path() + "/2";
    ASSERT_EQ(mkdir(first.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
    while (second.size() < 3900) {
        first += "/" + std::string(100, 'f');
        second += "/" + std::string(100, 's');
        ASSERT_EQ(mkdir(first.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
    }
    CopyFile(FixtureDir() + "/kqk.nbw", first + "/kqk.nbw");
    CopyFile(FixtureDir() + "/kpk.nbb", second + "/kpk.nbb");
    const std::string list = first + ";" + second + ";" + first + "/;" + second;
    ASSERT_GT(list.size(), 8000u);
    EXPECT_EQ(InitOn(list), 3);
    EXPECT_EQ(tbClasses[5].path[0], first + "/kqk.nbw");
    EXPECT_EQ(tbClasses[1].path[1], second + "/kpk.nbb");
    EXPECT_EQ(TablebaseFolders().size(), 2u);
    EXPECT_EQ(nalimov.pathList, list);
}

TEST(FolderReport, OneLinePerFolderWhenTheListOrWhatItHoldsChanges) {
    cTempDir a("a"), empty("empty"), cwd("cwd");
    AddFixture(a, "kqk.nbw");
    AddFixture(a, "kqk.nbb");
    const std::string missing = a.Path() + "/missing";
    const cChildResult r = RunInChild([&] {
        cChangeDir inside(cwd.Path());
        const auto go = [&](const std::string& list) {
            nalimov.Init(list.c_str(), 1);
            printf("|\n");
        };
        go(TB_DEFAULT_PATH_LIST);  // the default names no folder: nothing
        go(a.Path());               // 1: two files
        go(a.Path());               // 2: the same again: nothing
        go(a.Path() + ";" + a.Path() + "/");  // 3: another list: said again, once
        AddFixture(a, "krk.nbw");
        go(a.Path() + ";" + a.Path() + "/");  // 4: three now
        go(empty.Path());           // 5
        go(missing + ";" + empty.Path());    // 6
        go(missing + ";" + empty.Path());    // 7: nothing
        go("");                     // 8: the working directory
        CopyFile(a.File("kqk.nbw"), cwd.File("kqk.nbw"));
        go("");                     // 9
        ASSERT_EQ(mkdir(cwd.File(TB_DEFAULT_PATH_LIST).c_str(), 0755), 0);
        go(TB_DEFAULT_PATH_LIST);   // 10: the default, there but empty: nothing
        CopyFile(a.File("kqk.nbw"), cwd.File(std::string(TB_DEFAULT_PATH_LIST) + "/kqk.nbw"));
        go(TB_DEFAULT_PATH_LIST);   // 11: the default holding a table is spoken of
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "|\n"
                        "info string 2 tablebase files in " + a.Path() + "\n|\n"
                        "|\n"
                        "info string 2 tablebase files in " + a.Path() + "\n|\n"
                        "info string 3 tablebase files in " + a.Path() + "\n|\n"
                        "info string no tablebase files in " + empty.Path() + "\n|\n"
                        "info string tablebase folder " + missing + " not found\n"
                        "info string no tablebase files in " + empty.Path() + "\n|\n"
                        "|\n"
                        "info string no tablebase files in .\n|\n"
                        "info string 1 tablebase file in .\n|\n"
                        "|\n"
                        "info string 1 tablebase file in c:\\tb\n|\n");
}

// A folder whose check, or the check of a name in it, fails for another
// reason than "no such file" is not said to be missing or empty: its line
// gives the system's reason, once while nothing changes.
TEST(FolderReport, AFolderOrNameThatCannotBeCheckedGivesTheReason) {
    cTempDir dir("reasons");
    struct cCase {
        const char* what;
        std::string list;
        std::vector<std::string> lines;
        int32_t maxPieces;
        bool withoutRights;  // run as a user without rights to the files of mode 0
    };
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // open to all but for what a case locks
    // A folder of mode 0 with a table and a folder of tables inside.
    const std::string locked = dir.File("locked");
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((locked + "/sub").c_str(), 0755), 0);
    CopyFile(FixtureDir() + "/kqk.nbw", locked + "/kqk.nbw");
    CopyFile(FixtureDir() + "/kqk.nbw", locked + "/sub/kqk.nbw");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    // A name that leads to itself, as a folder and under a table's name.
    const std::string loop = dir.File("loop");
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    const std::string looping = dir.File("looping");
    ASSERT_EQ(mkdir(looping.c_str(), 0755), 0);
    CopyFile(FixtureDir() + "/kqk.nbw", looping + "/kqk.nbw");
    ASSERT_EQ(symlink((looping + "/krk.nbw").c_str(), (looping + "/krk.nbw").c_str()), 0);
    const std::string denied = std::string(" cannot be searched - ") + strerror(EACCES);
    const cCase cases[] = {
        {"a folder the user may not enter, and one inside it", locked + ";" + locked + "/sub",
         {"tablebase folder " + locked + denied, "tablebase folder " + locked + "/sub" + denied}, 0, true},
        {"a folder name that leads to itself", loop,
         {"tablebase folder " + loop + " cannot be searched - " + strerror(ELOOP)}, 0, false},
        {"a table name that leads to itself", looping,
         {"1 tablebase file in " + looping + "; some names in it cannot be checked - " + strerror(ELOOP)}, 3, false},
    };
    std::string skipped;
    for (const cCase& c : cases) {
        std::string expected;
        for (const std::string& line : c.lines) expected += "info string " + line + "\n";
        const cChildResult r = RunInChild([&] {
            if (c.withoutRights && !LeaveRoot()) _exit(2);
            for (int pass = 0; pass < 2; ++pass) {
                nalimov.Init(c.list.c_str(), 1);
                printf("%d|", nalimov.maxPieces);
            }
        });
        if (r.exitCode == 2) {
            skipped += std::string(c.what) + ": root could not become another user here. ";
            continue;
        }
        EXPECT_EQ(r.exitCode, 0) << c.what;
        const std::string pieces = std::to_string(c.maxPieces) + "|";
        EXPECT_EQ(r.output, expected + pieces + pieces) << c.what;
    }
    ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST(Registration, NullListKeepsTheStoredList) {
    cTempDir a("a");
    AddFixture(a, "kqk.nbw");
    EXPECT_EQ(nalimov.Init(a.Path().c_str(), 1), 3);
    EXPECT_EQ(nalimov.Init(nullptr, 1), 3);
    EXPECT_EQ(nalimov.pathList, a.Path());
}

TEST(Registration, SymmetricClassesUseOnlyTheFirstSlotName) {
    cTempDir dir("sym");
    WriteSparseFile(dir.File("knkn.nbw"), tbClasses[8].positions[0]);
    WriteFile(dir.File("knkn.nbb"), {1, 2, 3});  // wrong size: named if it were looked at
    const cChildResult r = RunInChild([&] {
        printf("%d", InitTablebases(dir.Path().c_str()));
        printf(" %d %d %d", TablebaseRegistered(8, 0) ? 1 : 0, TablebaseRegistered(8, 1) ? 1 : 0,
               tbClasses[8].path[1].empty() ? 1 : 0);  // slot 1 read as slot 0
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "4 1 1 1");
}

TEST(Registration, ATableGoneAtTheNextInitIsUnregistered) {
    cTempDir dir("gone");
    AddFixture(dir, "kqk.nbw");
    AddFixture(dir, "kqk.nbb");
    ASSERT_EQ(InitOn(dir.Path()), 3);
    unlink(dir.File("kqk.nbw").c_str());
    unlink(dir.File("kqk.nbb").c_str());
    EXPECT_EQ(InitOn(dir.Path()), 0);
    const uint32_t queen[10] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    EXPECT_EQ(FindTablebase(queen), 5);  // the trie keeps what it learnt
    EXPECT_FALSE(TablebaseRegistered(5, 0));
    EXPECT_FALSE(TablebaseRegistered(5, 1));
}

TEST(Registration, CompressedNamesInTheirOrderAfterTheRawName) {
    const std::vector<uint8_t> raw = FixtureBytes("kqk", 0);
    const std::vector<uint8_t> emd = StoredEmdFile(raw);
    const char* forms[] = {"kqk.nbw.emd", "kqk_nbw.emd", "kqknbw.emd"};
    for (const char* form : forms) {
        cTempDir dir("emd");
        WriteFile(dir.File(form), emd);
        const uint32_t before = tbCompressedCount;
        EXPECT_EQ(InitOn(dir.Path()), 3) << form;
        EXPECT_EQ(tbClasses[5].path[0], dir.File(form));
        EXPECT_NE(tbClasses[5].blockIndex[0], nullptr);
        EXPECT_EQ(tbCompressedCount, before + 1);
        EXPECT_NE(tbDecoder, nullptr);
    }
    // Forms 2 and 4 side by side: form 2 wins; a raw file beside them wins over both.
    cTempDir dir("emd-order");
    WriteFile(dir.File("kqk.nbw.emd"), emd);
    WriteFile(dir.File("kqknbw.emd"), emd);
    InitOn(dir.Path());
    EXPECT_EQ(tbClasses[5].path[0], dir.File("kqk.nbw.emd"));
    AddFixture(dir, "kqk.nbw");
    InitOn(dir.Path());
    EXPECT_EQ(tbClasses[5].path[0], dir.File("kqk.nbw"));
    EXPECT_EQ(tbClasses[5].blockIndex[0], nullptr);
}

TEST(Registration, ADirectoryUnderATableNameIsNoTable) {
    // A directory is not a file that opens for reading: the slot stays
    // unregistered and the next name form is tried, without a fatal error.
    cTempDir dir("dirname");
    ASSERT_EQ(mkdir(dir.File("kqk.nbw").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("kqk.nbb").c_str(), 0755), 0);
    WriteFile(dir.File("kqk.nbb.emd"), StoredEmdFile(FixtureBytes("kqk", 1)));
    const cChildResult r = RunInChild([&] {
        printf("%d", InitOn(dir.Path()));
        printf(" %d %d", TablebaseRegistered(5, 0) ? 1 : 0, TablebaseRegistered(5, 1) ? 1 : 0);
        printf(" %s", tbClasses[5].path[1].c_str());
    });
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "info string 1 tablebase file in " + dir.Path() + "\n3 0 1 " +
                            dir.File("kqk.nbb.emd"));
}

TEST(Registration, ReinitialisingManyTimesKeepsWorking) {
    // Run under the leak checker: each pass releases the previous registrations.
    cTempDir dir("many");
    AddFixture(dir, "kqk.nbw");
    WriteFile(dir.File("kqk.nbb.emd"), StoredEmdFile(FixtureBytes("kqk", 1)));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(InitOn(dir.Path(), 1 + i % 3), 3);
    EXPECT_EQ(ReadTableValue(5, 1, 0), TbByteToValue(int8_t(FixtureBytes("kqk", 1)[0])));
}

// ---------------------------------------------------------------------------
// Bad table files: left out, named once with "info string" and their message
// ---------------------------------------------------------------------------

namespace {

// "info string " and the message with the file's path for %s, one line.
std::string Named(std::string message, const std::string& path) {
    message.replace(message.find("%s"), 2, path);
    return "info string " + message + "\n";
}

void Touch(const std::string& path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(RegistrationFaults, BadFilesAreLeftOutAndNamedOnceWithTheirMessage) {
    // Each file fails a check that registration or the header reader makes.
    // None ends the process: the file is left out, its slot stays
    // unregistered, and a second pass over the same file (the next "go")
    // does not name it again.
    const std::vector<uint8_t> kqk = FixtureBytes("kqk", 0);
    const std::vector<uint8_t> good = StoredEmdFile(kqk);
    struct cCase {
        const char* what;
        const char* file;
        uint32_t id, slot;
        std::function<void(const std::string&)> make;
        std::string message;  // with %s for the file's path
    };
    const cCase cases[] = {
        {"raw one byte short", "kqk.nbw", 5, 0,
         [&](const std::string& p) { WriteFile(p, std::vector<uint8_t>(kqk.begin(), kqk.end() - 1)); },
         "%s corrupto"},
        {"raw one byte long", "kqk.nbb", 5, 1,
         [&](const std::string& p) { WriteFile(p, std::vector<uint8_t>(28645, 0)); },
         "%s corrupto"},
        {"16-bit raw of single size", "krnknn.nbw", 151, 0,
         [&](const std::string& p) { WriteSparseFile(p, tbClasses[151].positions[0]); },
         "%s corrupto"},
        {"unseekable", "kqk.nbw", 5, 0,
         [&](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         "Fallo de %s en Seek"},
        {"banner differs", "kqk.nbw.emd", 5, 0,
         [&](const std::string& p) {
             std::vector<uint8_t> bad = good;
             bad[3] ^= 1;
             WriteFile(p, bad);
         },
         "Imposible leer el archivo %s - Error de lectura"},
        {"shorter than a header", "kqk_nbw.emd", 5, 0,
         [&](const std::string& p) { WriteFile(p, std::vector<uint8_t>(good.begin(), good.begin() + 40)); },
         "Imposible leer el archivo %s - Error de lectura"},
        {"blocks cut one byte short", "kqk.nbw.emd", 5, 0,
         [&](const std::string& p) { WriteFile(p, std::vector<uint8_t>(good.begin(), good.end() - 1)); },
         "Imposible leer el archivo %s - Error de lectura"},
        {"cut in the first block", "kqk_nbw.emd", 5, 0,
         [&](const std::string& p) { WriteFile(p, std::vector<uint8_t>(good.begin(), good.begin() + 6000)); },
         "Imposible leer el archivo %s - Error de lectura"},
        {"header CRC wrong", "kqknbw.emd", 5, 0,
         [&](const std::string& p) {
             std::vector<uint8_t> bad = good;
             bad[68] ^= 0x55;  // an unused byte: only the CRC notices
             WriteFile(p, bad);
         },
         "Imposible leer el archivo %s - Archivo corrupto"},
        {"block size 4096", "kqk.nbw.emd", 5, 0,
         [&](const std::string& p) { WriteFile(p, StoredEmdFile(kqk, 12)); },
         "%s: Tama\xF1o de bloque no soportado 4096"},
        {"entry count differs", "kqk.nbw.emd", 5, 0,
         [&](const std::string& p) {
             WriteFile(p, StoredEmdFile(std::vector<uint8_t>(kqk.begin(), kqk.end() - 5)));
         },
         " %s corrupto"},
    };
    for (const cCase& c : cases) {
        cTempDir dir("bad");
        const std::string path = dir.File(c.file);
        c.make(path);
        AddFixture(dir, "krk.nbw");  // a good table beside it
        const cChildResult r = RunInChild([&] {
            for (int pass = 0; pass < 3; ++pass) {
                printf("%d", InitTablebases(dir.Path().c_str()));
                printf(" %d %d|", TablebaseRegistered(c.id, c.slot) ? 1 : 0,
                       TablebaseRegistered(4, 0) ? 1 : 0);
            }
        });
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.output, Named(c.message, path) + "3 0 1|3 0 1|3 0 1|") << c.what;
    }
}

TEST(RegistrationFaults, ABadFileIsNamedAgainWhenItChanges) {
    const std::vector<uint8_t>& kpk = FixtureBytes("kpk", 0);
    cTempDir dir("changes"), other("other");
    const std::string path = dir.File("kpk.nbw");
    WriteFile(path, std::vector<uint8_t>(kpk.begin(), kpk.end() - 1));
    Touch(path, 1000000000);
    const std::string named = Named("%s corrupto", path);
    const cChildResult r = RunInChild([&] {
        const auto pass = [&](const char* mark) {
            InitTablebases(dir.Path().c_str());
            printf("%s", mark);
        };
        pass("1|");
        pass("2|");
        Touch(path, 1000000001);  // the same bytes, a new modification time
        pass("3|");
        pass("4|");
        WriteFile(path, std::vector<uint8_t>(kpk.begin(), kpk.end() - 2));  // another bad size
        Touch(path, 1000000001);
        pass("5|");
        InitTablebases(other.Path().c_str());  // a pass that does not meet it
        pass("6|");
        CopyFile(FixtureDir() + "/kpk.nbw", path);  // mended
        pass("7|");
        printf("%d", TablebaseRegistered(1, 0) ? 1 : 0);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, named + "1|2|" + named + "3|4|" + named + "5|" + named + "6|7|1");
}

// A pass takes the verdict of the last on a file that has not changed; a file
// mended in place whose modification time is set back has changed all the
// same, and is checked again.
TEST(RegistrationFaults, AFileMendedInPlaceIsCheckedAgain) {
    cTempDir a("a"), b("b");
    AddFixture(a, "kqk.nbw");
    const std::vector<uint8_t> good = StoredEmdFile(FixtureBytes("kqk", 0));
    std::vector<uint8_t> bad = good;
    bad[68] ^= 0x55;  // only the header CRC notices
    const std::string path = b.File("kqk.nbw.emd");
    WriteFile(path, bad);
    Touch(path, 1000000000);
    const cChildResult r = RunInChild([&] {
        const auto pass = [&] {
            InitTablebases((a.Path() + ";" + b.Path()).c_str());
            printf("%u|", TablebaseFolders()[1].files);
        };
        pass();
        pass();
        // File times move in steps of a clock tick: let one pass.
        usleep(50000);
        WriteFile(path, good);  // the same size, in place
        Touch(path, 1000000000);
        pass();
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, Named("Imposible leer el archivo %s - Archivo corrupto", path) + "0|0|1|");
}

TEST(RegistrationFaults, TheNextNameOrFolderMayHoldTheSlotOfABadFile) {
    const std::vector<uint8_t>& kqk = FixtureBytes("kqk", 0);
    const std::vector<uint8_t> shortKqk(kqk.begin(), kqk.end() - 1);
    // A bad raw file and a good compressed one beside it: the compressed one is used.
    cTempDir a("a"), b("b");
    WriteFile(a.File("kqk.nbw"), shortKqk);
    WriteFile(a.File("kqk_nbw.emd"), StoredEmdFile(kqk));
    // A bad file in the first folder, a good one in the second: the second is used.
    WriteFile(a.File("krk.nbw"), {1});
    AddFixture(b, "krk.nbw");
    // A good file in the first folder: the bad one in the second is still
    // named, and not counted.
    AddFixture(a, "kpk.nbw");
    WriteFile(b.File("kpk.nbw"), {1});
    const cChildResult r = RunInChild([&] {
        printf("%d|", InitTablebases((a.Path() + ";" + b.Path()).c_str()));
        printf("%s|%s|%s|", tbClasses[5].path[0].c_str(), tbClasses[4].path[0].c_str(),
               tbClasses[1].path[0].c_str());
        for (const cTbFolderScan& f : TablebaseFolders()) printf("%s %u|", f.name.c_str(), f.files);
    });
    EXPECT_EQ(r.exitCode, 0);
    // Named folder by folder, in class order: krk (4) before kqk (5).
    EXPECT_EQ(r.output, Named("%s corrupto", a.File("krk.nbw")) + Named("%s corrupto", a.File("kqk.nbw")) +
                            Named("%s corrupto", b.File("kpk.nbw")) + "3|" + a.File("kqk_nbw.emd") + "|" +
                            b.File("krk.nbw") + "|" + a.File("kpk.nbw") + "|" + a.Path() + " 2|" + b.Path() +
                            " 1|");
}

// A folder of good tables and one of mostly broken ones, in both orders: each
// folder counts only its usable files, each bad file is named once whichever
// folder comes first, and a file that an earlier folder shadows is checked
// once, not at every pass.
TEST(RegistrationFaults, EveryFolderCountsOnlyItsGoodFilesWhateverTheOrder) {
    cTempDir good("good"), trunc("trunc");
    for (const std::string& name : tbfixture::FixtureClassNames()) {
        AddFixture(good, name + ".nbw");
        AddFixture(good, name + ".nbb");
    }
    const auto cut = [&](const std::string& name, uint32_t slot) {
        const std::vector<uint8_t>& bytes = FixtureBytes(name, slot);
        WriteFile(trunc.File(name + (slot == 0 ? ".nbw" : ".nbb")),
                  std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
    };
    // Seven truncated raw tables, a good raw one, a good compressed one and a
    // compressed one whose header fails.
    for (const char* name : {"kqk", "krk", "kbk"}) {
        cut(name, 0);
        cut(name, 1);
    }
    cut("knk", 0);
    AddFixture(trunc, "knk.nbb");
    WriteFile(trunc.File("kpk.nbw.emd"), StoredEmdFile(FixtureBytes("kpk", 0)));
    std::vector<uint8_t> badEmd = StoredEmdFile(FixtureBytes("kpkp", 1));
    badEmd[68] ^= 0x55;  // only the header CRC notices
    WriteFile(trunc.File("kpkp.nbb.emd"), badEmd);

    // The bad files in the order a pass meets them: by class, then slot.
    struct cBad {
        uint32_t id, slot;
        std::string line;
    };
    std::vector<cBad> bad;
    for (const char* name : {"kqk", "krk", "kbk", "knk"})
        for (uint32_t slot = 0; slot < (std::string(name) == "knk" ? 1u : 2u); ++slot)
            bad.push_back({IdOf(name), slot,
                           Named("%s corrupto", trunc.File(std::string(name) + (slot == 0 ? ".nbw" : ".nbb")))});
    bad.push_back({IdOf("kpkp"), 1,
                   Named("Imposible leer el archivo %s - Archivo corrupto", trunc.File("kpkp.nbb.emd"))});
    std::sort(bad.begin(), bad.end(),
              [](const cBad& x, const cBad& y) { return x.id != y.id ? x.id < y.id : x.slot < y.slot; });
    std::string named;
    for (const cBad& b : bad) named += b.line;
    ASSERT_EQ(bad.size(), 8u);
    const std::string goodLine = "info string 12 tablebase files in " + good.Path() + "\n";
    const std::string truncLine = "info string 2 tablebase files in " + trunc.Path() + "\n";
    const std::string goodFirst = good.Path() + ";" + trunc.Path();
    const std::string truncFirst = trunc.Path() + ";" + good.Path();

    const auto pass = [](const std::string& list) {
        const uint32_t before = tbCompressedCount;
        nalimov.Init(list.c_str(), 1);
        printf("%u|", tbCompressedCount - before);  // compressed headers read
    };
    const cChildResult shadowed = RunInChild([&] {
        pass(goodFirst);
        pass(goodFirst);
        pass(goodFirst);
        pass(truncFirst);  // a new list: the folder lines again, no file named again
        printf("%s", tbClasses[IdOf("kpk")].path[0].c_str());
    });
    EXPECT_EQ(shadowed.exitCode, 0);
    EXPECT_EQ(shadowed.output, named + goodLine + truncLine + "2|0|0|" + truncLine + goodLine + "1|" +
                                   trunc.File("kpk.nbw.emd"));

    const cChildResult first = RunInChild([&] {
        pass(truncFirst);
        pass(truncFirst);
    });
    EXPECT_EQ(first.exitCode, 0);
    // The compressed table in use is read once: the next pass finds it as it was.
    EXPECT_EQ(first.output, named + truncLine + goodLine + "2|0|");
}

// A name that exists but cannot be opened (a socket, which nobody can open;
// a file its user may not read) is named once with the system's reason, left
// out and not counted, like a file that fails its checks; it is tried again
// at every pass, and used once it can be read.
TEST(RegistrationFaults, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    struct cCase {
        const char* what;
        std::function<void(const std::string&)> make;
        int reason;
    };
    const cCase cases[] = {
        {"socket", [](const std::string& p) { MakeSocketFile(p); }, ENXIO},
        {"no read permission",
         [](const std::string& p) {
             CopyFile(FixtureDir() + "/kqk.nbw", p);
             ASSERT_EQ(chmod(p.c_str(), 0), 0);
         },
         EACCES},
    };
    for (const cCase& c : cases) {
        if (c.reason == EACCES && geteuid() == 0) continue;  // root reads any file
        cTempDir dir("unopened");
        const std::string path = dir.File("kqk.nbw");
        c.make(path);
        AddFixture(dir, "krk.nbw");
        const cChildResult r = RunInChild([&] {
            for (int pass = 0; pass < 3; ++pass) {
                InitTablebases(dir.Path().c_str());
                printf("%d %u|", TablebaseRegistered(5, 0) ? 1 : 0, TablebaseFolders()[0].files);
            }
            unlink(path.c_str());
            CopyFile(FixtureDir() + "/kqk.nbw", path);
            InitTablebases(dir.Path().c_str());
            printf("%d %u|", TablebaseRegistered(5, 0) ? 1 : 0, TablebaseFolders()[0].files);
        });
        EXPECT_EQ(r.exitCode, 0) << c.what;
        EXPECT_EQ(r.output, Named(std::string("Imposible leer el archivo %s - ") + strerror(c.reason), path) +
                                "0 1|0 1|0 1|1 2|")
            << c.what;
    }
}

// A compressed table whose header finds no memory is named and left out, but
// that is no verdict on the file: it is not tried again at every pass, only
// once memory may have been given back (a setoption of Hash, NalimovCache or
// NalimovPath says so), and named again when it fails again. The header
// here claims 160 MB in a sparse file that long, which a limit on the
// address space refuses; with the limit lifted the header is read, and
// found to be no table.
TEST(RegistrationFaults, AHeaderThatFindsNoMemoryIsTriedAgainWhenMemoryMayBeBack) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
#else
    cTempDir dir("nomemory");
    AddFixture(dir, "kqk.nbw");
    const std::string path = dir.File("kpk.nbw.emd");
    constexpr uint32_t HEADER = 160u << 20;
    std::vector<uint8_t> fixed(TB_EMD_FIXED_HEADER, 0);
    std::copy(TB_EMD_BANNER, TB_EMD_BANNER + TB_EMD_BANNER_SIZE, fixed.begin());
    const auto be32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) fixed[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    };
    be32(64, HEADER);
    fixed[70] = 13;
    fixed[71] = uint8_t(TB_DISTANCE_SLOTS);
    be32(72, 1);
    be32(76, TB_EMD_FORMAT_TAG);
    WriteFile(path, fixed);
    ASSERT_EQ(truncate(path.c_str(), off_t(HEADER) + 4096), 0);
    const cChildResult r = RunInChild([&] {
        InitTablebaseStatics();  // what every pass needs, before the limit
        FILE* statm = fopen("/proc/self/statm", "r");
        unsigned long pages = 0;
        if (statm == nullptr || fscanf(statm, "%lu", &pages) != 1) _exit(3);
        fclose(statm);
        // A soft limit, which the process may lift again.
        struct rlimit rl;
        if (getrlimit(RLIMIT_AS, &rl) != 0) _exit(4);
        rl.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(5);
        const auto pass = [&] {
            const uint64_t checks = tbFileChecks;
            InitOn(dir.Path(), 1);
            printf("%d %u %d %d|", TablebaseRegistered(1, 0) ? 1 : 0, TablebaseFolders()[0].files,
                   TablesRefusedForMemory() ? 1 : 0, int(tbFileChecks - checks));
        };
        pass();  // refused
        pass();  // nothing changed: not tried again
        RetryTablesRefusedForMemory();
        pass();  // tried again, refused again: named again
        rl.rlim_cur = rl.rlim_max;
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(6);
        pass();  // memory is back, but nobody said so yet
        RetryTablesRefusedForMemory();
        pass();  // read at last
    });
    EXPECT_EQ(r.exitCode, 0);
    const std::string refused = "info string Imposible leer el archivo " + path + " - Memoria insuficiente\n";
    const std::string corrupt = "info string Imposible leer el archivo " + path + " - Archivo corrupto\n";
    EXPECT_EQ(r.output, refused + "info string 1 tablebase file in " + dir.Path() + "\n" + "0 1 1 2|0 1 1 0|" +
                            refused + "0 1 1 1|0 1 1 0|" + corrupt + "0 1 0 1|");
#endif
}

// A folder's names are listed once and again only when the folder changes
// (a name added, removed or renamed), however many other files it holds;
// a table file changed in place is found by its own stat.
TEST(Registration, AFolderIsListedAgainOnlyWhenItChanges) {
    cTempDir dir("listing");
    AddFixture(dir, "kqk.nbw");
    for (int i = 0; i < 300; ++i) WriteFile(dir.File("note" + std::to_string(i) + ".txt"), {});
    // A listing made within the clock's grain of the folder's last change is
    // made again at the next pass; this folder is older than that.
    usleep(2100000);
    InitTablebases(dir.Path().c_str());
    const uint64_t listings = tbFolderListings, checks = tbFileChecks;
    for (int pass = 0; pass < 3; ++pass) InitTablebases(dir.Path().c_str());
    EXPECT_EQ(tbFolderListings, listings);
    EXPECT_EQ(tbFileChecks, checks);
    EXPECT_TRUE(TablebaseRegistered(IdOf("kqk"), 0));

    // Rewritten in place: the folder stays as it was, the file is read again.
    WriteFile(dir.File("kqk.nbw"), FixtureBytes("kqk", 0));
    InitTablebases(dir.Path().c_str());
    EXPECT_EQ(tbFolderListings, listings);
    EXPECT_EQ(tbFileChecks, checks + 1);
    EXPECT_TRUE(TablebaseRegistered(IdOf("kqk"), 0));

    // A table added and removed again: each found by the next pass.
    AddFixture(dir, "krk.nbw");
    InitTablebases(dir.Path().c_str());
    EXPECT_GT(tbFolderListings, listings);
    EXPECT_TRUE(TablebaseRegistered(IdOf("krk"), 0));
    ASSERT_EQ(unlink(dir.File("krk.nbw").c_str()), 0);
    InitTablebases(dir.Path().c_str());
    EXPECT_FALSE(TablebaseRegistered(IdOf("krk"), 0));
    EXPECT_EQ(TablebaseFolders()[0].files, 1u);
}

// A table file and its folder dated any year (a modification time can be set
// to year 1 or 9999): the passes read them and keep them as any others.
TEST(Registration, FilesAndFoldersOfAnyDateAreRead) {
    for (const time_t seconds : {time_t(-62135596800), time_t(253402300799), time_t(0)}) {
        SCOPED_TRACE(seconds);
        cTempDir dir("dated");
        AddFixture(dir, "kqk.nbw");
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dir.File("kqk.nbw").c_str(), times, 0), 0);
        ASSERT_EQ(utimensat(AT_FDCWD, dir.Path().c_str(), times, 0), 0);
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_EQ(InitTablebases(dir.Path().c_str()), 3);
            EXPECT_TRUE(TablebaseRegistered(IdOf("kqk"), 0));
        }
    }
}

// The version of the set of tables in use moves exactly when another set is
// in use than the last pass found, or a table was dropped after a failed read.
TEST(TableSet, TheVersionMovesWhenTheTablesInUseChange) {
    cTempDir a("a"), b("b");
    const std::string both = a.Path() + ";" + b.Path();
    struct cStep {
        const char* what;
        std::function<void()> act;
        bool moves;
    };
    const cStep steps[] = {
        {"no tables, again", [&] { InitTablebases(a.Path().c_str()); }, false},
        {"a table copied in",
         [&] {
             AddFixture(a, "kqk.nbw");
             InitTablebases(a.Path().c_str());
         },
         true},
        {"the same pass again", [&] { InitTablebases(a.Path().c_str()); }, false},
        {"a folder added that holds nothing", [&] { InitTablebases(both.c_str()); }, false},
        {"a shadowed copy in the later folder",
         [&] {
             AddFixture(b, "kqk.nbw");
             InitTablebases(both.c_str());
         },
         false},
        {"a second table",
         [&] {
             AddFixture(b, "krk.nbw");
             InitTablebases(both.c_str());
         },
         true},
        {"a table replaced by a copy (another file)",
         [&] {
             usleep(50000);  // file times move in clock ticks: the copy's are new
             ASSERT_EQ(unlink(a.File("kqk.nbw").c_str()), 0);
             AddFixture(a, "kqk.nbw");
             InitTablebases(both.c_str());
         },
         true},
        {"a table taken from the later folder",
         [&] {
             ASSERT_EQ(unlink(a.File("kqk.nbw").c_str()), 0);
             InitTablebases(both.c_str());
         },
         true},
        {"the same tables through another list", [&] { InitTablebases(b.Path().c_str()); }, false},
        {"a table dropped after a failed read", [&] { UnregisterTable(IdOf("krk"), 0); }, true},
        {"the pass after it takes the table again", [&] { InitTablebases(b.Path().c_str()); }, false},
        {"a bad file in place of a table",
         [&] {
             WriteFile(b.File("krk.nbw"), {1});
             InitTablebases(b.Path().c_str());
         },
         true},
        {"a list without tables", [&] { InitTablebases(a.Path().c_str()); }, true},
    };
    InitTablebases(a.Path().c_str());
    for (const cStep& step : steps) {
        const uint32_t before = TablebaseSetVersion();
        testing::internal::CaptureStdout();  // the bad file's line
        step.act();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(TablebaseSetVersion() != before, step.moves) << step.what;
    }
}

// ---------------------------------------------------------------------------
// Fatal errors that remain: message on standard output, exit code 1
// ---------------------------------------------------------------------------

TEST(RegistrationFatal, AllocationFailureMessage) {
#if defined(TOVREK_SANITIZED)
    GTEST_SKIP() << "the address-space limit clashes with the sanitizer's shadow memory";
#else
    const cChildResult r = RunInChild([] {
        struct rlimit limit = {uint64_t(256) << 20, uint64_t(256) << 20};
        setrlimit(RLIMIT_AS, &limit);
        TbAlloc(1u << 30);
    });
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.output, "No se han podido cargar 1073741824 bytes en memoria\n");
#endif
}
