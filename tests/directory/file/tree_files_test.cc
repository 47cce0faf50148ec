/*
 * Runs the LDIF tree store on real files in a scratch folder and checks what lies beside the tree
 * file afterwards. A change passed to Modify goes into tree.ldif.journal, and Close folds it into
 * tree.ldif by way of the two .new files. The tests put links, devices or leftovers at those three
 * names, before or after Open, then compare folder listing, tree text, owner and mode. Cases that
 * need another user run as root, some in a forked child that has dropped its rights.
 */
#include "directory/file/tree_files.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "directory/file/ldif_store.h"
#include "support/tree_fixture.h"

namespace larkspur {
namespace {

using testing::AclLines;
using testing::Change;
using testing::Name;
using testing::TreeFixture;
using Kind = AclChange::Kind;

// Admin holds a single ACL value, numbered 1, so a value added by a test is expected back as
// number 2, for example "ACL: 2#subtree#[Root]#Title".
const char kTree[] =
    "dn: o=Acme\nobjectClass: Organization\n\n"
    "dn: cn=Admin,o=Acme\nobjectClass: User\nACL: 1#entry#[Public]#Title\n";
// Text of the file that links lead to; finding it unaltered shows that nothing was written through
// a link.
const char kElsewhere[] = "someone's file\n";

// What can be put at a name beside the tree by someone who may write the folder.
enum class Plant {
  LinkElsewhere,
  DanglingLink,
  LinkToDevNull,
  Device,
  Fifo,
  Folder,
  SecondName,
  OtherUsersFile
};

// One row of the refusal table. The problem text is compared exactly as the end of the error
// message, so a reworded message must be changed here too. Rows marked rootOnly need mknod for a
// device or chown to another user, and are skipped for ordinary users.
struct Planted {
  Plant plant;
  const char* what;
  const char* problem;  // how the refusal names it
  bool rootOnly;
};
const Planted kPlants[] = {
    {Plant::LinkElsewhere, "link to a file elsewhere", "it is a symbolic link", false},
    {Plant::DanglingLink, "dangling link", "it is a symbolic link", false},
    {Plant::LinkToDevNull, "link to /dev/null", "it is a symbolic link", false},
    {Plant::Device, "device", "it is not a regular file", true},
    {Plant::Fifo, "FIFO", "it is not a regular file", false},
    {Plant::Folder, "folder", "it is not a regular file", false},
    {Plant::SecondName, "second name of a file elsewhere", "it has other names (hard links)",
     false},
    {Plant::OtherUsersFile, "file of another user", "it belongs to another user than the tree file",
     true},
};

// Returns a set because readdir gives no fixed order. It does not descend, so a folder counts as
// one name and its contents do not appear.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = opendir(folder.c_str());
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(dir);
  return names;
}

// Puts plant at path; a file it leads to is elsewhere/target, which does not exist for a
// dangling link.
void PlantAt(Plant plant, const std::string& path, const testing::ScratchDir& dir) {
  const std::string target = dir.File("elsewhere/target");
  switch (plant) {
    case Plant::LinkElsewhere:
      ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
      return;
    case Plant::DanglingLink:
      // The target exists by now, so it has to go before the link can dangle.
      ASSERT_EQ(0, unlink(target.c_str()));
      ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
      return;
    case Plant::LinkToDevNull:
      ASSERT_EQ(0, symlink("/dev/null", path.c_str()));
      return;
    case Plant::Device:
      ASSERT_EQ(0, mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)));
      return;
    case Plant::Fifo:
      ASSERT_EQ(0, mkfifo(path.c_str(), 0666));
      return;
    case Plant::Folder:
      ASSERT_EQ(0, mkdir(path.c_str(), 0777));
      return;
    case Plant::SecondName:
      ASSERT_EQ(0, link(target.c_str(), path.c_str()));
      return;
    case Plant::OtherUsersFile:
      // Write takes a name relative to the scratch folder, so the folder and its slash are cut
      // off: with folder "/tmp/x", "/tmp/x/tree.ldif.new" becomes "tree.ldif.new".
      dir.Write(path.substr(dir.path().size() + 1), "dn: o=Acme\nchangetype: modify\n");
      ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
      return;
  }
}

// Each of the three names is tried with each kind of plant in a fresh fixture, so one case cannot
// affect the next. Open itself must fail, even for the temporary names that are not needed until a
// fold.
TEST(TreeFiles, WhatIsPlantedBesideTheTreeIsRefusedAndNothingIsTouched) {
  for (const char* name : {"tree.ldif.journal", "tree.ldif.new", "tree.ldif.journal.new"}) {
    for (const Planted& p : kPlants) {
      SCOPED_TRACE(std::string(name) + ": " + p.what);
      if (p.rootOnly && geteuid() != 0) continue;
      TreeFixture tree(kTree);
      ASSERT_EQ(0, mkdir(tree.Dir().File("elsewhere").c_str(), 0700));
      tree.Dir().Write("elsewhere/target", kElsewhere);
      // An unusual mode makes a chmod that went through a link visible in the check at the end.
      ASSERT_EQ(0, chmod(tree.Dir().File("elsewhere/target").c_str(), 0640));
      const std::string planted = tree.Dir().File(name);
      PlantAt(p.plant, planted, tree.Dir());
      std::string error;
      EXPECT_EQ(nullptr, tree.Open(&error));
      const char* role = std::string(name) == "tree.ldif.journal"
                             ? ": refused as the change journal: "
                             : ": refused as a temporary file of the fold: ";
      EXPECT_EQ(planted + role + p.problem, error);
      // Nothing was followed, made or changed.
      EXPECT_EQ(kTree, tree.Text());
      // The exact set proves two things: the planted name was not removed, and no other journal or
      // temporary file was made before the refusal.
      EXPECT_EQ((std::set<std::string>{"tree.ldif", "elsewhere", name}), Names(tree.Dir().path()));
      struct stat st;
      // Opening a dangling link with creation allowed would make its target, so here the target
      // must still be missing.
      if (p.plant == Plant::DanglingLink) {
        EXPECT_NE(0, lstat(tree.Dir().File("elsewhere/target").c_str(), &st));
      } else {
        EXPECT_EQ(kElsewhere, tree.Dir().Read("elsewhere/target"));
        ASSERT_EQ(0, stat(tree.Dir().File("elsewhere/target").c_str(), &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
      }
      // As root, replacing or removing the device through the link would be possible, so check
      // that it is still a character device.
      ASSERT_EQ(0, lstat("/dev/null", &st));
      EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
  }
}

// The link is planted after Open has succeeded, so the checks made there cannot catch it; the fold
// has to refuse the name when it creates the file.
TEST(TreeFiles, AFoldNeverWritesThroughANamePlantedAfterTheTreeWasOpened) {
  for (const char* name : {"tree.ldif.new", "tree.ldif.journal.new"}) {
    SCOPED_TRACE(name);
    TreeFixture tree(kTree);
    tree.Dir().Write("target", kElsewhere);
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EntryId admin = 0;
    ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
    ASSERT_EQ(0, store->Modify(admin, {Change(Kind::Add, "Title", "[Root]", 2)}));
    ASSERT_EQ(0, symlink(tree.Dir().File("target").c_str(), tree.Dir().File(name).c_str()));
    EXPECT_NE(0, store->Close());
    store.reset();
    EXPECT_EQ(kElsewhere, tree.Dir().Read("target"));
    // This holds for tree.ldif.journal.new as well: a fold that cannot make its new journal must
    // leave the tree file as it was.
    EXPECT_EQ(kTree, tree.Text());
    // The change waits in the journal for a run that can fold it.
    ASSERT_EQ(0, unlink(tree.Dir().File(name).c_str()));
    auto again = tree.Open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ("1 [Public] Title\n2 [Root] Title\n", AclLines(again.get(), "Admin.Acme"));
    EXPECT_EQ(0, again->Close());
    EXPECT_NE(std::string::npos, tree.Text().find("ACL: 2#subtree#[Root]#Title"));
  }
}

// Plain leftovers owned by the same user are accepted, unlike the plants above, and their stale
// contents must not reach the tree. After the fold the journal remains but both .new files are
// gone.
TEST(TreeFiles, WhatADeadRunLeftIsReplacedAndARefusedTreeLeavesNothing) {
  TreeFixture tree(kTree);
  tree.Dir().Write("tree.ldif.new", "half a tree");
  tree.Dir().Write("tree.ldif.journal.new", "");
  {
    auto store = tree.Open();
    ASSERT_NE(store, nullptr);
    EntryId admin = 0;
    ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
    ASSERT_EQ(0, store->Modify(admin, {Change(Kind::Add, "Title", "[Root]", 2)}));
    EXPECT_EQ(0, store->Close());
  }
  EXPECT_EQ((std::set<std::string>{"tree.ldif", "tree.ldif.journal"}), Names(tree.Dir().path()));
  EXPECT_NE(std::string::npos, tree.Text().find("ACL: 2#subtree#[Root]#Title"));
  // A tree that does not load gets no journal beside it.
  TreeFixture bad("dn: o=Acme\nbroken line\n");
  std::string error;
  EXPECT_EQ(nullptr, bad.Open(&error));
  EXPECT_EQ((std::set<std::string>{"tree.ldif"}), Names(bad.Dir().path()));
}

// Runs body in a child process as the user nobody; returns its exit code.
template <typename Body>
int AsNobody(Body body) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Groups go first and the user last, because once the root user id is given up the process may
    // no longer change its groups. Setting real, effective and saved ids leaves no way back to
    // root.
    if (setgroups(0, nullptr) != 0 ||
        setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
      _exit(90);
    }
    // _exit skips the exit handlers and the output buffers copied from the parent, which would
    // otherwise run or be printed twice.
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A death by signal is kept apart from the body's own codes: signal 11 gives 111, while 90 means
  // that the rights could not be dropped.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(TreeFiles, ARunThatChangesNothingLeavesNoFileBesideTheTree) {
  TreeFixture tree(kTree);
  {
    auto store = tree.Open();
    ASSERT_NE(nullptr, store);
    EntryId admin = 0;
    ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
    std::vector<StoredAclValue> values;
    store->ReadAcl(admin, &values);
    // A change that comes to nothing (the value is not there) makes no journal either.
    EXPECT_EQ(ERR_NO_SUCH_VALUE, store->Modify(admin, {Change(Kind::Remove, "Title", "[Root]", 2)}));
    EXPECT_EQ(0, store->Close());
  }
  EXPECT_EQ((std::set<std::string>{"tree.ldif"}), Names(tree.Dir().path()));
  // Close with nothing to fold must not rewrite the tree, not even in another layout.
  EXPECT_EQ(kTree, tree.Text());
  // The first change makes the journal.
  auto store = tree.Open();
  ASSERT_NE(nullptr, store);
  EntryId admin = 0;
  ASSERT_EQ(0, store->LookUp(Name("Admin.Acme"), &admin));
  ASSERT_EQ(0, store->Modify(admin, {Change(Kind::Add, "Title", "[Root]", 2)}));
  // Checked before Close, so it is Modify that made the journal and not the fold.
  EXPECT_EQ((std::set<std::string>{"tree.ldif", "tree.ldif.journal"}), Names(tree.Dir().path()));
  EXPECT_EQ(0, store->Close());
  EXPECT_NE(std::string::npos, tree.Text().find("ACL: 2#subtree#[Root]#Title"));
}

TEST(TreeFiles, AUserWhoCannotGiveTheJournalTheTreesOwnerDoesNotWriteTheTree) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  // A tree of root's that anybody may write, in a folder anybody may write.
  TreeFixture tree(kTree);
  // With folder and file open to everybody, ordinary write permission cannot be the reason for a
  // failure below; only ownership is left.
  ASSERT_EQ(0, chmod(tree.Dir().path().c_str(), 0777));
  ASSERT_EQ(0, chmod(tree.Path().c_str(), 0666));
  const std::string path = tree.Path();
  // Returns 0 when nobody's modification gives want and the fold works or fails as expected.
  auto grant = [&path](NWDSCCODE want, bool folds) {
    std::string error;
    auto store = OpenLdifStore(path, &error);
    if (store == nullptr) return 1;
    EntryId admin = 0;
    if (store->LookUp(Name("Admin.Acme"), &admin) != 0) return 2;
    if (store->Modify(admin, {Change(Kind::Add, "Title", "[Root]", 2)}) != want) return 3;
    // Close is compared with the expected outcome, so a fold that succeeds when folds is false
    // also returns 4.
    return (store->Close() == 0) == folds ? 0 : 4;
  };
  // No journal exists yet and nobody cannot give one to root, so Modify fails. Close still returns
  // 0 because no change is waiting.
  EXPECT_EQ(0, AsNobody([&] { return grant(ERR_FATAL, true); }));
  EXPECT_EQ(kTree, tree.Text());
  EXPECT_EQ((std::set<std::string>{"tree.ldif"}), Names(tree.Dir().path()));
  // With the journal made by a change of the owner's, that user's changes go into it, and the
  // owner's next run, which can give the new tree file its owner, folds them.
  {
    auto owner = tree.Open();
    ASSERT_NE(nullptr, owner);
    EntryId admin = 0;
    ASSERT_EQ(0, owner->LookUp(Name("Admin.Acme"), &admin));
    ASSERT_EQ(0, owner->Modify(admin, {Change(Kind::Add, "Surname", "[Root]", 2)}));
    ASSERT_EQ(0, owner->Close());
  }
  // The owner's fold has altered the tree, so later comparisons need this text instead of kTree.
  const std::string ownersTree = tree.Text();
  EXPECT_NE(std::string::npos, ownersTree.find("ACL: 2#subtree#[Root]#Surname"));
  // Now Modify succeeds by adding to the existing journal, but Close fails since nobody cannot
  // hand a new tree file to root.
  EXPECT_EQ(0, AsNobody([&] { return grant(0, false); }));
  EXPECT_EQ(ownersTree, tree.Text());
  // Opening and closing without a change of its own is enough to fold what another run left in the
  // journal.
  EXPECT_EQ(0, tree.Open()->Close());
  EXPECT_NE(std::string::npos, tree.Text().find("ACL: 2#subtree#[Root]#Title"));
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
  // The fold puts a new file in place of the tree, so owner and mode have to be carried over;
  // otherwise nobody would lose write access.
  EXPECT_EQ(0666u, st.st_mode & 07777);
}

}  // namespace
}  // namespace larkspur
