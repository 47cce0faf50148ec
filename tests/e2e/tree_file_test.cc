// The tree file among others: what they planted beside it, whose the files are after a run,
// and runs that share the tree.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/engine_fixture.h"
#include "e2e/engine_process.h"
#include "e2e/run_e2e_fixture.h"

namespace larkspur::testing {
namespace {

// The two grants differ only in the object they name, so when one run follows the other, each
// result can be read from an ACL of its own.
const std::vector<std::string> kGrantBob = {"-c", "-n",          "Bob", "-t", ".Admin.Acme",
                                            "-a", "Description", "-r",  "R"};
const std::vector<std::string> kGrantCarol = {"-c", "-n",          "Carol", "-t", ".Admin.Acme",
                                              "-a", "Description", "-r",    "R"};

// Runs the program as user:group through setpriv, standard input empty; gives back standard
// output and error together.
RunResult RunAs(uid_t user, gid_t group, const std::vector<std::string>& args,
                const EngineTree& tree) {
  int output[2];
  if (pipe(output) != 0) return {};
  // Made before the fork: the child of a process with threads may not allocate.
  const std::string folder = tree.Dir().path();
  // setpriv takes on the ids and then starts the program in its own place. Without --clear-groups
  // the process would keep the supplementary groups of the caller, here root, and could reach
  // files through them.
  std::vector<std::string> words = {"setpriv", "--reuid=" + std::to_string(user),
                                    "--regid=" + std::to_string(group), "--clear-groups",
                                    LARKSPUR_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  // The pointers lead into the strings of words, so words must not grow or change from here until
  // the exec. The same holds for envp and envText.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = {"PATH=/usr/bin:/bin",
                                      "LARKSPUR_DIRECTORY=" + tree.TreePath(),
                                      "LARKSPUR_CONTEXT=Sales.Acme"};
  std::vector<char*> envp;
  for (std::string& entry : envText) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  // The child keeps to plain system calls until execve. It leaves by _exit, so it neither runs the
  // parent's exit handlers nor writes out its copied stdio buffers a second time.
  if (pid == 0) {
    const int none = open("/dev/null", O_RDONLY);
    dup2(none, 0);
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(output[0]);
    close(output[1]);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve("/usr/bin/setpriv", argv.data(), envp.data());
    _exit(127);
  }
  // While the parent holds a write end, read never reports the end of the output, and the loop
  // below would hang.
  close(output[1]);
  RunResult result;
  char chunk[4096];
  // Read to the end before waiting: a child that fills the pipe blocks until someone reads, and
  // waitpid would then wait forever.
  for (ssize_t n; (n = read(output[0], chunk, sizeof chunk)) > 0;) {
    result.out.append(chunk, static_cast<std::size_t>(n));
  }
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // An exit with 1 gives 1; an end by signal 9 gives 128 + 9 = 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

TEST(TreeFile, AJournalThatWouldKeepNothingIsRefusedBeforeAnyGrant) {
  LARKSPUR_FILE_ONLY();
  for (bool device : {false, true}) {
    SCOPED_TRACE(device ? "a null device" : "a link to /dev/null");
    // Making a device node takes root. Only this round is passed over, so the link case still
    // counts for other users.
    if (device && geteuid() != 0) continue;
    EngineTree tree(kRunTree);
    const std::string journal = tree.Dir().File("tree.ldif.journal");
    if (device) {
      ASSERT_EQ(0, mknod(journal.c_str(), S_IFCHR | 0666, makedev(1, 3)));
    } else {
      ASSERT_EQ(0, symlink("/dev/null", journal.c_str()));
    }
    const RunResult result = tree.Run(kGrantBob, "", "Sales.Acme");
    EXPECT_EQ(1, result.exitCode);
    EXPECT_EQ(journal + ": refused as the change journal: " +
                  (device ? "it is not a regular file" : "it is a symbolic link") + "\n",
              result.err);
    EXPECT_EQ(std::string::npos, result.out.find("successfully granted")) << result.out;
    // The tree text is compared whole, so even a change that was written without a success line
    // would show.
    EXPECT_EQ(kRunTree, tree.Tree());
  }
}

TEST(TreeFile, ARunAsRootKeepsTheOwnerSoTheOwnersNextRunWorks) {
  LARKSPUR_FILE_ONLY();
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nullptr, nobody);
  // getpwnam answers from storage that a later lookup may overwrite, so both ids are copied out at
  // once.
  const uid_t user = nobody->pw_uid;
  const gid_t group = nobody->pw_gid;
  EngineTree tree(kRunTree);
  // The folder changes hands too, since creating or renaming files in it depends on the rights to
  // the folder, not on those to the tree file.
  ASSERT_EQ(0, chown(tree.Dir().path().c_str(), user, group));
  ASSERT_EQ(0, chown(tree.TreePath().c_str(), user, group));
  ASSERT_EQ(0, chmod(tree.TreePath().c_str(), 0640));
  // lstat judges the path itself, not what a link there leads to. The mask 07777 drops the file
  // type and keeps the permission and set-id bits. A failed ASSERT leaves only this lambda, and
  // the test goes on.
  auto expectOwned = [&](const std::string& path, mode_t mode) {
    SCOPED_TRACE(path);
    struct stat st;
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_EQ(user, st.st_uid);
    EXPECT_EQ(group, st.st_gid);
    EXPECT_EQ(mode, st.st_mode & 07777);
  };

  const RunResult asRoot = tree.Run(kGrantBob, "", "Sales.Acme");
  EXPECT_EQ(0, asRoot.exitCode) << asRoot.out << asRoot.err;
  EXPECT_NE(std::string::npos, asRoot.out.find("successfully granted")) << asRoot.out;
  expectOwned(tree.TreePath(), 0640);
  // The test sets owner and mode on the tree file alone; the journal is held to the same values.
  expectOwned(tree.Dir().File("tree.ldif.journal"), 0640);

  // This run fails if root's run left behind files that their owner can't write. Its error text is
  // in out, so out is all there is to print.
  const RunResult asOwner = RunAs(user, group, kGrantCarol, tree);
  EXPECT_EQ(0, asOwner.exitCode) << asOwner.out;
  EXPECT_NE(std::string::npos, asOwner.out.find("successfully granted")) << asOwner.out;
  expectOwned(tree.TreePath(), 0640);
  expectOwned(tree.Dir().File("tree.ldif.journal"), 0640);
  // Bob's Description value comes from root's run and must still be there after the second run; 2
  // is how the right R is stored.
  EXPECT_EQ("2 cn=Admin.o=Acme Full Name\n2 cn=Admin.o=Acme Description\n",
            tree.Acl("CN=Bob.OU=Sales.O=Acme"));
  EXPECT_EQ("2 cn=Admin.o=Acme Description\n", tree.Acl("CN=Carol.OU=Sales.O=Acme"));
}

TEST(TreeFile, ARunWaitingAtAPagePromptLetsAnotherRunWorkAndBothChangesStay) {
  LARKSPUR_FILE_ONLY();
  constexpr int kUsers = 60;
  std::string ldif = Entry("o=Acme", "organization") + Entry("cn=Admin,o=Acme", "inetOrgPerson");
  for (int i = 0; i < kUsers; ++i) {
    // Counting from 100 gives U100 to U159, names of one length that all match U*.
    ldif += Entry("cn=U" + std::to_string(100 + i) + ",o=Acme", "inetOrgPerson");
  }
  EngineTree tree(ldif);
  // The first run grants page by page and stops at the first page prompt.
  SpawnedRun paged(tree, {"-n", "U*.Acme", "-t", "Admin.Acme", "-a", "Description", "-r", "R"});
  ASSERT_TRUE(paged.WaitFor("Press any key to continue")) << paged.Out();
  // The count at the prompt must lie strictly between 0 and 60. At either end the two runs would
  // not overlap in the middle of the work.
  const std::size_t grantedBefore = CountOf(paged.Out(), "successfully granted");
  EXPECT_GT(grantedBefore, 0u);
  EXPECT_LT(grantedBefore, static_cast<std::size_t>(kUsers));
  // Meanwhile another run grants on every object, and is done while the first one waits.
  const RunResult other =
      tree.Run({"-c", "-n", "U*.Acme", "-t", "Admin.Acme", "-a", "Title", "-r", "W"});
  EXPECT_EQ(0, other.exitCode) << other.err;
  EXPECT_EQ(static_cast<std::size_t>(kUsers), CountOf(other.out, "successfully granted"));
  EXPECT_EQ(grantedBefore, CountOf(paged.Out(), "successfully granted")) << "it still waits";
  // The test sends this one key and no more, and the first run must still get from its count at
  // the prompt to all 60.
  paged.Send("C");
  const RunResult first = paged.Finish();
  EXPECT_EQ(0, first.exitCode);
  EXPECT_EQ(static_cast<std::size_t>(kUsers), CountOf(first.out, "successfully granted"));
  for (int i = 0; i < kUsers; ++i) {
    const std::string user = "CN=U" + std::to_string(100 + i) + ".O=Acme";
    // R is stored as 2 and W as 4. A run that wrote back a tree it had read before the other's
    // grants would lose one of the two lines.
    const std::string acl = tree.Acl(user);
    // In the order the two runs came to the object.
    EXPECT_TRUE(acl == "2 cn=Admin.o=Acme Description\n4 cn=Admin.o=Acme Title\n" ||
                acl == "4 cn=Admin.o=Acme Title\n2 cn=Admin.o=Acme Description\n")
        << user << ": " << acl;
  }
}

}  // namespace
}  // namespace larkspur::testing
