/*
 * Checks that a blocking read comes back once its deadline passes, and that a search's scope is
 * decided by name and depth. One guard watches one socket at a time, and an ArmedDeadline times
 * the work inside its block. The first test therefore measures each read from before its block
 * until after it, then asks the guard which message fired. The second needs no server: it compares
 * names held in memory.
 */
#include "directory/server/deadline_guard.h"

#include <gtest/gtest.h>
#include <ldap.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "directory/rules/tree_store.h"
#include "directory/server/ldap_answer.h"

namespace larkspur {
namespace {

using std::chrono::milliseconds;

TEST(DeadlineGuard, AReadThatOutlastsItsTimeReturnsAndTheGuardNamesWhatRanOut) {
  int ends[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, ends));
  DeadlineGuard guard;
  guard.Watch(ends[0]);
  const auto start = std::chrono::steady_clock::now();
  char byte = 0;
  // A value read() never returns, so a read that did not run cannot pass for one that ended.
  ssize_t got = -2;
  {
    ArmedDeadline deadline(&guard, milliseconds(200), "no answer within 0.2 s", false);
    got = read(ends[0], &byte, 1);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  // Zero is end of stream. The peer, ends[1], is still open and has written nothing, so the end
  // comes from the guard.
  EXPECT_EQ(0, got);
  EXPECT_GE(took, milliseconds(190));
  EXPECT_LT(took, milliseconds(5000));
  EXPECT_EQ("no answer within 0.2 s", guard.Fired());
  EXPECT_FALSE(guard.Stopped());
  // An operation that ends in time leaves nothing fired.
  {
    ArmedDeadline deadline(&guard, milliseconds(5000), "never", false);
  }
  EXPECT_EQ("", guard.Fired());
  // The watcher waits for the far deadline of the operations before; a shorter one that comes
  // after them still ends at its own time, not at theirs.
  int again[2];
  // A fresh pair, because the first socket's stream has ended and another read on it would return
  // at once.
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, again));
  guard.Watch(again[0]);
  for (int i = 0; i < 100; ++i) {
    ArmedDeadline deadline(&guard, milliseconds(20000), "far", false);
  }
  const auto shortStart = std::chrono::steady_clock::now();
  {
    ArmedDeadline deadline(&guard, milliseconds(200), "no answer within 0.2 s again", false);
    got = read(again[0], &byte, 1);
  }
  const auto shortTook = std::chrono::steady_clock::now() - shortStart;
  EXPECT_GE(shortTook, milliseconds(190));
  // Waiting for a far deadline would take about 20 s and break this 5 s limit.
  EXPECT_LT(shortTook, milliseconds(5000));
  EXPECT_EQ(0, got);
  EXPECT_EQ("no answer within 0.2 s again", guard.Fired());
  // The guard outlives the descriptors, so it lets go of its socket before the number is closed
  // and can be reused.
  guard.Watch(-1);
  for (int fd : {ends[0], ends[1], again[0], again[1]}) close(fd);
}

TEST(LdapAnswer, AnEntryIsInTheScopeOfASearchOnlyBelowItsBaseAtTheRightDepth) {
  const DirName base = {{"ou", "Sales"}, {"o", "Acme"}};
  const DirName self = {{"OU", "sales"}, {"O", "ACME"}};
  const DirName child = {{"cn", "Bob"}, {"ou", "Sales"}, {"o", "Acme"}};
  const DirName grandchild = {{"cn", "x"}, {"cn", "Bob"}, {"ou", "Sales"}, {"o", "Acme"}};
  const DirName other = {{"cn", "Secret"}, {"o", "Other"}};
  const DirName above = {{"o", "Acme"}};
  struct Case {
    const DirName* name;
    int scope;
    bool in;
  };
  // Names run from the entry up to the root. Grandchild has four components to the base's two, so
  // it is two levels down: outside one level, inside the subtree. Self differs from the base in
  // letter case alone and still matches.
  const Case kCases[] = {
      {&self, LDAP_SCOPE_BASE, true},         {&child, LDAP_SCOPE_BASE, false},
      {&self, LDAP_SCOPE_ONELEVEL, false},    {&child, LDAP_SCOPE_ONELEVEL, true},
      {&grandchild, LDAP_SCOPE_ONELEVEL, false}, {&grandchild, LDAP_SCOPE_SUBTREE, true},
      {&self, LDAP_SCOPE_SUBTREE, true},      {&other, LDAP_SCOPE_SUBTREE, false},
      {&above, LDAP_SCOPE_SUBTREE, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(c.in, IsInScope(*c.name, base, c.scope))
        << c.name->front().value << " scope " << c.scope;
  }
}

}  // namespace
}  // namespace larkspur
