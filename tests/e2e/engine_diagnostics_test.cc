// Diagnostics of -d: plain lines at fixed points, in order, never in the report.

#include <gtest/gtest.h>

#include "e2e/engine_fixture.h"

namespace larkspur::testing {
namespace {

// Runs a -x grant with -d on a small tree and looks for a list of text pieces on the screen, each
// of which has to start later than the one before. The same run writes a report through -f, which
// must hold no trace of the diagnostics, and the ACL is read back to show that the replacement
// still took effect.
TEST(EngineDiagnostics, ReplaceShowsEachStageInOrderAndKeepsThemOutOfTheReport) {
  // Bob is both target and trustee and starts with privileges 3 on Full Name, so -x has an old
  // value to clear.
  EngineTree tree(Entry("o=Acme", "organization") + Entry("ou=Sales,o=Acme", "organizationalUnit") +
                  Entry("cn=Bob,ou=Sales,o=Acme", "inetOrgPerson",
                        {"3#entry#cn=Bob,ou=Sales,o=Acme#Full Name"}));
  const RunResult run = tree.Run(
      {"-d", "-f", "-x", "-n", "B*.Sales", "-t", "Bob.Sales", "-a", "Full_Name", "-r", "RCW"}, "",
      "Acme");
  EXPECT_EQ(0, run.exitCode) << run.err;
  const char* const kInOrder[] = {
      "is_country = <0>\n",
      "temp = <CN=B*>\n",
      "token(1: object info), oCanonName = <CN=B*>, <CN=B*.OU=Sales.O=Acme>\n",
      "oName = <B*>\n",
      "token(2: context info), oCanonName = <OU=Sales.O=Acme>, <CN=B*.OU=Sales.O=Acme>\n",
      "baseContext=<Sales.Acme>\n",
      "Wild card1 (object), Wild card2 (trustee) = <1>, <0>\n",
      "i, start[i], stop[i] = <0>, <0>, <3>\n",
      "0. searchFilter=<CN>\nadding OR\n1. searchFilter=<OU>\nadding OR\n2. searchFilter=<O>\n",
      "Current context = <Sales.Acme>\n\n",
      "** Allocating Buf2\nNOT searching subtree.\nobjectCount=<1>\n",
      "Allocating ChangeBuf\noName = <Bob>\n** Allocating outBuf\n** Allocating ChangeBuf2\n",
      "attrCount       = <1>\niterationHandle = <-1>\nattrName = <ACL>\nvalCount = <1>\n",
      "OldACLRec.subjectName=<Bob>\n** Freeing outBuf and ChangeBuf2\n",
      "match_found/clear_rights DS_REMOVE_VALUE\nDS_ADD_VALUE done.\n"
      "canonTrusteeName = <.Bob.Sales.Acme>\nNWDSPutAttrVal done.\n",
      "\nOld rights of [CR   ] cleared, and new rights of\n"
      "[RCW] rights to [Full Name] of [Bob] successfully granted to [.Bob.Sales.Acme].\n"
      "** Freeing ChangeBuf\n\n\nTotalObjectCount = 1\n",
  };
  std::size_t at = 0;
  for (const char* piece : kInOrder) {
    const std::size_t found = run.out.find(piece, at);
    // A miss must end the test here: npos + 1 wraps to 0, and the next search would start over
    // from the top.
    ASSERT_NE(std::string::npos, found) << piece << "\nin\n" << run.out.substr(at);
    at = found + 1;
  }
  const std::string report = tree.Report();
  for (const char* diagnostic : {"is_country", "searchFilter", "Allocating", "Freeing", "done."}) {
    EXPECT_EQ(std::string::npos, report.find(diagnostic)) << diagnostic;
  }
  // RCW is 2 + 1 + 4 = 7, in the single line left once the old 3 is gone.
  EXPECT_EQ("7 cn=Bob.ou=Sales.o=Acme Full Name\n", tree.Acl("CN=Bob.OU=Sales.O=Acme"));
}

}  // namespace
}  // namespace larkspur::testing
