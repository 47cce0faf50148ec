// Names as real trees spell them: characters the code page lacks and control characters travel
// as escapes, listed, granted, removed and named as trustees, and never reach an output raw.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "directory/file/ldif_writer.h"
#include "e2e/engine_fixture.h"
#include "support/terminal_replay.h"

namespace larkspur::testing {
namespace {

// An entry written as LDIF writes it: base64 wherever the text is not plain.
std::string LdifEntry(const std::string& dn, const std::string& objectClass,
                      const std::vector<std::string>& acl = {}) {
  std::string text;
  AppendLdifLine(&text, "dn", dn);
  AppendLdifLine(&text, "objectClass", objectClass);
  for (const std::string& value : acl) AppendLdifLine(&text, "ACL", value);
  return text + "\n";
}

// Zhora in Sales (Cyrillic), Athena (Greek), Tokyo (CJK) and a name with a brace.
const std::string kSales = "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB4\xD0\xB0\xD0\xB6\xD0\xB8";
const std::string kSalesShown = "{U+041F}{U+0440}{U+043E}{U+0434}{U+0430}{U+0436}{U+0438}";
const std::string kZhora = "\xD0\x96\xD0\xBE\xD1\x80\xD0\xB0";
const std::string kZhoraShown = "{U+0416}{U+043E}{U+0440}{U+0430}";
const std::string kAthena = "\xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xAC";
const std::string kAthenaShown = "{U+0391}{U+03B8}{U+03B7}{U+03BD}{U+03AC}";
const std::string kTokyo = "\xE6\x9D\xB1\xE4\xBA\xAC";
const std::string kTokyoShown = "{U+6771}{U+4EAC}";

const std::string kWorldTree =
    LdifEntry("o=Acme", "organization") +
    LdifEntry("ou=" + kSales + ",o=Acme", "organizationalUnit") +
    LdifEntry("cn=" + kZhora + ",ou=" + kSales + ",o=Acme", "inetOrgPerson",
              {"2#entry#cn=" + kAthena + ",o=Acme#Full Name"}) +
    LdifEntry("cn=" + kAthena + ",o=Acme", "inetOrgPerson") +
    LdifEntry("cn=" + kTokyo + ",ou=" + kSales + ",o=Acme", "inetOrgPerson") +
    LdifEntry("cn=a{b,o=Acme", "inetOrgPerson");

std::string Row(const std::string& attribute, const std::string& rights,
                const std::string& subject) {
  std::string column = attribute;
  if (column.size() < 35) column.resize(35, ' ');
  return column + "  " + rights + "  " + subject + "\n";
}

// The lines of a run between its context line and the total.
std::string Work(const std::string& out) {
  // The context line is cut to its width on the screen: the work starts after its blank line.
  const std::size_t from = out.find("\n\n", out.find("Current context = <"));
  const std::size_t to = out.find("\n\nTotalObjectCount");
  if (from == std::string::npos || to == std::string::npos) return "no work in: " + out;
  return out.substr(from + 2, to - from - 2);
}

TEST(EngineNames, CharactersOutsideTheCodePageAreListedGrantedAndRemovedAsEscapes) {
  EngineTree tree(kWorldTree);
  const RunResult view = tree.Run({"-v", "-s", "-c", "-f", "-n", "*"}, "", "Acme");
  EXPECT_EQ(0, view.exitCode) << view.out << view.err;
  const std::string noRights = "          --- No Rights Assigned ---\n\n";
  const std::string objects =
      ViewHeader("Organizational Unit: " + kSalesShown + ".Acme") + noRights +
      ViewHeader("User: " + kZhoraShown + "." + kSalesShown + ".Acme") +
      Row("Full Name", "[ R   ]", kAthenaShown) + ViewHeader("User: " + kAthenaShown + ".Acme") +
      noRights + ViewHeader("User: " + kTokyoShown + "." + kSalesShown + ".Acme") + noRights +
      ViewHeader("User: a{U+007B}b.Acme") + noRights;
  EXPECT_NE(std::string::npos, view.out.find(objects)) << view.out;
  EXPECT_NE(std::string::npos, tree.Report().find(objects)) << tree.Report();

  // Typed as UTF-8: the target's container and the trustee.
  const RunResult grant = tree.Run(
      {"-c", "-s", "-n", "*." + kSales, "-t", kAthena, "-a", "Description", "-r", "R"}, "", "Acme");
  EXPECT_EQ(0, grant.exitCode) << grant.out << grant.err;
  const std::string toAthena = "successfully granted to [." + kAthenaShown + ".Acme].\n";
  EXPECT_EQ("[R] rights to [Description] of [" + kSalesShown + ".] " + toAthena +
                "[R] rights to [Description] of [" + kZhoraShown + "] " + toAthena +
                "[R] rights to [Description] of [" + kTokyoShown + "] " + toAthena,
            Work(grant.out));
  // Typed as the escapes the screen shows, with a wildcard beside one; a trustee below.
  const RunResult escaped = tree.Run({"-c", "-n", "{U+0416}*." + kSalesShown, "-t",
                                      kTokyo + "." + kSales, "-a", "Description", "-r", "RC"},
                                     "", "Acme");
  EXPECT_EQ(0, escaped.exitCode) << escaped.out << escaped.err;
  EXPECT_EQ("[RC] rights to [Description] of [" + kZhoraShown + "] successfully granted to [." +
                kTokyoShown + "." + kSalesShown + ".Acme].\n",
            Work(escaped.out));
  // A brace typed plainly or as its escape names the same object.
  const RunResult brace =
      tree.Run({"-c", "-n", "a{U+007B}b", "-t", "a{b", "-a", "Title", "-r", "R"}, "", "Acme");
  EXPECT_EQ(0, brace.exitCode) << brace.out << brace.err;
  EXPECT_EQ("[R] rights to [Title] of [a{U+007B}b] successfully granted to [.a{U+007B}b.Acme].\n",
            Work(brace.out));

  const RunResult removal = tree.Run(
      {"-c", "-Z", "-n", kZhora + "." + kSales, "-t", kAthena, "-a", "Description"}, "", "Acme");
  EXPECT_EQ(0, removal.exitCode) << removal.out << removal.err;
  EXPECT_NE(std::string::npos,
            removal.out.find("Removed [" + kAthenaShown + ".] as trustee of [Description] from [" +
                             kZhoraShown + "]"))
      << removal.out;

  const std::string sales = "cn=" + kTokyo + ".ou=" + kSales + ".o=Acme";
  EXPECT_EQ("2 cn=" + kAthena + ".o=Acme Full Name\n3 " + sales + " Description\n",
            tree.Acl("CN=" + kZhora + ".OU=" + kSales + ".O=Acme"));
  EXPECT_EQ("2 cn=" + kAthena + ".o=Acme Description\n",
            tree.Acl("CN=" + kTokyo + ".OU=" + kSales + ".O=Acme"));
  EXPECT_EQ("2 cn=a{b.o=Acme Title\n", tree.Acl("CN=a{b.O=Acme"));
}

// Object names and ACL subjects with each control byte, 1 to 31 and 127 (a DN holds no NUL).
std::string ControlTree() {
  std::string text = LdifEntry("o=Acme", "organization");
  for (int byte = 1; byte < 128; byte = byte == 31 ? 127 : byte + 1) {
    const std::string name = std::string("N") + static_cast<char>(byte) + "x";
    text += LdifEntry("cn=" + name + ",o=Acme", "inetOrgPerson",
                      {"2#entry#cn=" + name + ",o=Acme#Full Name"});
  }
  // Names that would forge a line or move the cursor if they acted.
  text += LdifEntry("cn=Xyz\b\b\bAdm,o=Acme", "inetOrgPerson");
  text += LdifEntry("cn=A\n     User: Fake\rB,o=Acme", "inetOrgPerson");
  return text;
}

// The forged name as the run shows it. 389 stores a DN without the white space that follows a
// line break in a naming value, so its name reads so.
std::string ShownForgedName() {
  const bool spacesDropped = RunsOnServer() && TestServerKind() == ServerKind::Ds389;
  return std::string("A{U+000A}") + (spacesDropped ? "" : "     ") + "User: Fake{U+000D}B.Acme";
}

std::string ShownEscape(int byte) {
  char text[16];
  std::snprintf(text, sizeof text, "N{U+%04X}x", byte);
  return text;
}

// The control bytes of text other than the line feed, as "0x.." words.
std::string ControlBytes(const std::string& text) {
  std::string found;
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) found += " 0x" + std::to_string(c);
  }
  return found;
}

TEST(EngineNames, ControlBytesInNamesNeverReachTheOutputRaw) {
  EngineTree tree(ControlTree());
  const RunResult view = tree.Run({"-v", "-c", "-f", "-n", "*"}, "", "Acme");
  EXPECT_EQ(0, view.exitCode) << view.out << view.err;
  const std::string report = tree.Report();
  EXPECT_EQ("", ControlBytes(view.out));
  EXPECT_EQ("", ControlBytes(report));
  for (int byte = 1; byte < 128; byte = byte == 31 ? 127 : byte + 1) {
    SCOPED_TRACE(byte);
    const std::string header = ViewHeader("User: " + ShownEscape(byte) + ".Acme") +
                               Row("Full Name", "[ R   ]", ShownEscape(byte));
    EXPECT_NE(std::string::npos, view.out.find(header));
    EXPECT_NE(std::string::npos, report.find(header));
  }
  EXPECT_NE(std::string::npos, view.out.find("User: Xyz{U+0008}{U+0008}{U+0008}Adm.Acme"));
  EXPECT_NE(std::string::npos, view.out.find("User: " + ShownForgedName()));

  // A grant to a trustee typed with the bytes themselves, on every object.
  const RunResult grant =
      tree.Run({"-c", "-f", "-n", "*", "-t", "Xyz\b\b\bAdm", "-a", "Title", "-r", "R"}, "", "Acme");
  EXPECT_EQ(0, grant.exitCode) << grant.out << grant.err;
  EXPECT_EQ("", ControlBytes(grant.out));
  EXPECT_EQ("", ControlBytes(tree.Report()));
  EXPECT_NE(std::string::npos,
            grant.out.find("[R] rights to [Title] of [" + ShownEscape(27) +
                           "] successfully granted to [.Xyz{U+0008}{U+0008}{U+0008}Adm.Acme].\n"))
      << grant.out;
  EXPECT_EQ(34u, CountOf(grant.out, "successfully granted"));
  EXPECT_EQ("2 cn=N\rx.o=Acme Full Name\n2 cn=Xyz\b\b\bAdm.o=Acme Title\n",
            tree.Acl("CN=N\rx.O=Acme"));
}

// Runs the program on a terminal of 80 x 25 (the terminal display); returns all it received.
std::string RunOnTerminal(const EngineTree& tree, const std::vector<std::string>& args,
                          const std::string& context, int* exitCode) {
  const RunResult result = RunLarkspurOnTerminal(
      args, tree.Dir().path(),
      {"TERM=xterm", "LARKSPUR_DIRECTORY=" + tree.Env("").at("LARKSPUR_DIRECTORY"),
       "LARKSPUR_CONTEXT=" + context});
  *exitCode = result.exitCode;
  return result.out;
}

// True when a row of the 80 x 25 terminal showed text at some moment of the output. The display
// sends only the cells that changed, so a row's text need not come in one piece.
bool EverShownOnARow(const std::string& output, const std::string& text) {
  TerminalReplay replay;
  std::size_t from = 0;
  while (from < output.size()) {
    std::size_t next = output.find("\x1b[", from + 1);
    if (next == std::string::npos) next = output.size();
    replay.Feed(std::string_view(output).substr(from, next - from));
    from = next;
    for (int row = 0; row < kScreenRows; ++row) {
      std::string line;
      for (int column = 0; column < kScreenColumns; ++column) line += replay.GlyphAt(row, column);
      if (line.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

TEST(EngineNames, ControlBytesInNamesNeverReachATerminalRaw) {
  EngineTree tree(ControlTree());
  int exitCode = -1;
  const std::string shown = RunOnTerminal(tree, {"-v", "-c", "-n", "*"}, "Acme", &exitCode);
  EXPECT_EQ(0, exitCode) << shown;
  // The display's own sequences start with ESC [; it ends lines with CR LF. Nothing else.
  std::string stray;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    const bool own =
        c == '\r' || c == '\n' || (c == 0x1B && i + 1 < shown.size() && shown[i + 1] == '[');
    if (((c < 0x20 || c == 0x7F) && !own) ||
        (c >= 0x80 && c <= 0x9F && i > 0 && static_cast<unsigned char>(shown[i - 1]) == 0xC2)) {
      stray += " 0x" + std::to_string(c) + "@" + std::to_string(i);
    }
  }
  EXPECT_EQ("", stray);
  EXPECT_TRUE(EverShownOnARow(shown, ShownForgedName()));
}

TEST(EngineNames, ATopContainerIsItsNameAndOneDotInItsOwnContext) {
  EngineTree tree(SourceFile("examples/acme.ldif"));
  const RunResult view = tree.Run({"-v", "-s", "-c", "-f", "-n", "*.Acme"});
  EXPECT_EQ(0, view.exitCode) << view.out << view.err;
  const std::string first =
      ViewHeader("Organization: Acme") + Row("[Entry Rights]", "[BADRS]", "Admin") +
      Row("[Entry Rights]", "[B    ]", "[Public]") +
      Row("[All Attributes Rights]", "[CR   ]", "Sales") + "\n\n     User: Admin.Acme\n";
  const std::string context = RightAligned("Search context = <Acme>", 65) + " and below";
  EXPECT_EQ(kBanner + context + first,
            view.out.substr(0, kBanner.size() + context.size() + first.size()));
  EXPECT_NE(std::string::npos, tree.Report().find("and below.\n" + first)) << tree.Report();

  const RunResult grant =
      tree.Run({"-s", "-c", "-n", "*.Acme", "-t", "Admin.Acme", "-a", "Description", "-r", "R"});
  EXPECT_EQ(0, grant.exitCode) << grant.out << grant.err;
  const std::string line =
      "[R] rights to [Description] of [Acme.] successfully granted to [.Admin.Acme].\n";
  EXPECT_EQ(line, Work(grant.out).substr(0, line.size()));
  EXPECT_NE(std::string::npos, tree.Acl("O=Acme").find("2 cn=Admin.o=Acme Description\n"));
}

// A tree as directories export it: named by dc= and uid=, with top listed first.
const std::string kDomainTree =
    "dn: dc=com\nobjectClass: top\nobjectClass: domain\n\n"
    "dn: dc=example,dc=com\nobjectClass: top\nobjectClass: dcObject\nobjectClass: organization\n"
    "o: Example Inc\n\n"
    "dn: ou=People,dc=example,dc=com\nobjectClass: top\nobjectClass: organizationalUnit\n\n"
    "dn: uid=jdoe,ou=People,dc=example,dc=com\nobjectClass: top\nobjectClass: inetOrgPerson\n"
    "cn: John Doe\nuid: jdoe\nACL: 2#entry#uid=jdoe,ou=People,dc=example,dc=com#Full Name\n\n"
    "dn: uid=amy,ou=People,dc=example,dc=com\nobjectClass: top\nobjectClass: inetOrgPerson\n"
    "cn: Amy Jones\n";

TEST(EngineNames, ATreeNamedByDcAndUidIsWorkedOn) {
  EngineTree tree(kDomainTree);
  // Each entry lists top first; the class after it is the one shown.
  const RunResult view = tree.Run({"-v", "-s", "-c", "-n", "*.People.example.com"});
  EXPECT_EQ(0, view.exitCode) << view.out << view.err;
  EXPECT_NE(std::string::npos, view.out.find(ViewHeader("Organizational Unit: People.example.com") +
                                             "          --- No Rights Assigned ---\n\n" +
                                             ViewHeader("User: jdoe.People.example.com") +
                                             Row("Full Name", "[ R   ]", "jdoe") +
                                             ViewHeader("User: amy.People.example.com")))
      << view.out;
  // J* finds jdoe by his cn value, though uid names him.
  const RunResult grant = tree.Run({"-c", "-n", "J*", "-t", "amy", "-a", "Description", "-r", "R"},
                                   "", "People.example.com");
  EXPECT_EQ(0, grant.exitCode) << grant.out << grant.err;
  EXPECT_EQ(
      "[R] rights to [Description] of [jdoe] successfully granted to [.amy.People.example.com].\n",
      Work(grant.out));
  // Typed names carry the tree's own naming types. (The program takes the five NDS types off
  // anywhere in a name, so DC= would lose its D: dc names are given typeless.)
  const RunResult typed = tree.Run({"-c", "-n", "UID=amy.People.example.com", "-t",
                                    ".uid=jdoe.People.example.com", "-a", "Title", "-r", "W"});
  EXPECT_EQ(0, typed.exitCode) << typed.out << typed.err;
  EXPECT_NE(std::string::npos, typed.out.find("[W] rights to [Title] of [UID=amy] successfully"))
      << typed.out;
  EXPECT_EQ(
      "2 uid=jdoe.ou=People.dc=example.dc=com Full Name\n"
      "2 uid=amy.ou=People.dc=example.dc=com Description\n",
      tree.Acl("uid=jdoe.ou=People.dc=example.dc=com"));
  EXPECT_EQ("4 uid=jdoe.ou=People.dc=example.dc=com Title\n",
            tree.Acl("uid=amy.ou=People.dc=example.dc=com"));
}

}  // namespace
// Siblings that share a naming value under other naming types: a locality the search's filter
// does not bring, a pair the listing brings side by side, and one whose twin came a page of a
// server's search before. An object whose name without types would reach another one first
// is given with its types, on a server as on a file.
TEST(EngineNames, AListedObjectWhoseTypelessNameReachesASiblingFirstIsGivenWithItsTypes) {
  std::string ldif = LdifEntry("o=Acme", "organization") +
                     "dn: l=Box,o=Acme\nobjectClass: locality\n\n" +
                     LdifEntry("ou=Box,o=Acme", "organizationalUnit") +
                     LdifEntry("cn=Twin,o=Acme", "inetOrgPerson") +
                     "dn: uid=Twin,o=Acme\nobjectClass: inetOrgPerson\ncn: Other\n\n" +
                     "dn: uid=Late,o=Acme\nobjectClass: inetOrgPerson\ncn: Someone\n\n";
  for (int i = 0; i < 600; ++i) {
    ldif += LdifEntry("cn=F" + std::to_string(1000 + i) + ",o=Acme", "inetOrgPerson");
  }
  ldif += LdifEntry("cn=Late,o=Acme", "inetOrgPerson");
  EngineTree tree(ldif);
  const RunResult view = tree.Run({"-v", "-s", "-c", "-n", "*.Acme"});
  EXPECT_EQ(0, view.exitCode) << view.err;
  // In the listing's order, each once.
  std::size_t last = 0;
  for (const char* header :
       {"Organizational Unit: OU=Box.Acme\n", "User: Twin.Acme\n", "User: uid=Twin.Acme\n",
        "User: Late.Acme\n", "User: CN=Late.Acme\n"}) {
    const std::size_t at = view.out.find(std::string("     ") + header);
    EXPECT_TRUE(at != std::string::npos && at > last) << header << view.out.substr(0, 2000);
    last = at == std::string::npos ? last : at;
  }
}

}  // namespace larkspur::testing
