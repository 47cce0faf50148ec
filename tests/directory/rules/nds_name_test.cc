/*
 * Checks how a name typed by a client is split into components, completed from a name context and
 * written out again. The first tests run NWDSCanonicalizeName on a fake client and compare its
 * answers with fixed texts or with the same result built step by step from the parsing and writing
 * rules. The later tests call those rules directly, with no client: they write an object's name
 * relative to a context, read it back and compare. Client and rules must be given the same
 * context, in code page 850 for the client and UTF-8 for the rules.
 */
#include "directory/rules/nds_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "directory/client/client_names.h"
#include "directory/client/typed_stars.h"
#include "directory/nwds.h"
#include "pc/code_page.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

using testing::Dn;

class CanonicalizeName : public testing::FakeClientTest {
 protected:
  // Requires the client to canonicalise name (code page 850) in the context as reading it in
  // full does (a typed escaped star kept escaped): the same code and the same text; a refused
  // name leaves the room as it was.
  void ExpectTheFullReading(const std::string& name, const NdsContext& parsedContext) {
    SCOPED_TRACE(name);
    NdsName parsed;
    std::string utf8;
    std::string expected;
    // ccode keeps the first failure: each later step runs only while the ones before it succeeded,
    // and the client has to return that same code.
    NWDSCCODE ccode = ParseNdsName(Cp850ToUtf8(name), &parsed);
    if (ccode == SUCCESSFUL) ccode = CanonicalizeNdsName(parsed, parsedContext, &utf8);
    // Needs the text as typed, because parsing drops backslashes: the result alone no longer tells
    // whether a star had one before it.
    if (ccode == SUCCESSFUL) KeepTypedStarEscapes(Cp850ToUtf8(name), &utf8);
    if (ccode == SUCCESSFUL) ccode = ToClientName(utf8, &expected);
    std::string room(MAX_DN_CHARS + 1, '#');
    ASSERT_EQ(ccode, NWDSCanonicalizeName(context, name.c_str(), room.data()));
    if (ccode == SUCCESSFUL) {
      ASSERT_EQ(expected, room.c_str());
    } else {
      // The whole room is compared, not only the text up to a terminator, so a single byte written
      // before the refusal shows.
      ASSERT_EQ(std::string(MAX_DN_CHARS + 1, '#'), room);
    }
  }
};

// Components written without a type get one by their place in the completed name: CN first, O
// last, OU between. A leading dot leaves the context out, and each trailing dot drops one level
// from the left of the context before the rest is appended.
TEST_F(CanonicalizeName, TypesNamesAgainstContextsAtSeveralDepths) {
  struct Case {
    const char* context;
    const char* name;
    NWDSCCODE ccode;
    const char* canonical;
  };
  // In Sales.Acme, "Admin." drops Sales and gives CN=Admin.O=Acme; "Bob.." drops both levels, and
  // "Bob..." is refused because there is no third. A component that ends up alone is CN, not O, as
  // with "Acme." in Acme.
  const Case kCases[] = {
      {"[Root]", "Bob.Sales.Acme", SUCCESSFUL, "CN=Bob.OU=Sales.O=Acme"},
      {"[Root]", "Bob", SUCCESSFUL, "CN=Bob"},
      {"[Root]", "O=A*", SUCCESSFUL, "O=A*"},
      {"[Root]", "c=U*", SUCCESSFUL, "c=U*"},
      {"[Root]", "j*.SALES.acme", SUCCESSFUL, "CN=j*.OU=SALES.O=acme"},
      {"[Root]", "", SUCCESSFUL, "[Root]"},
      {"[Root]", "Bob.", ERR_INVALID_NAME, ""},
      {"Acme", "Bob.East.Sales", SUCCESSFUL, "CN=Bob.OU=East.OU=Sales.O=Acme"},
      {"Acme", "Acme.", SUCCESSFUL, "CN=Acme"},
      {"Sales.Acme", "Bob.East", SUCCESSFUL, "CN=Bob.OU=East.OU=Sales.O=Acme"},
      {"Sales.Acme", "J*", SUCCESSFUL, "CN=J*.OU=Sales.O=Acme"},
      {"Sales.Acme", "Admin.", SUCCESSFUL, "CN=Admin.O=Acme"},
      {"Sales.Acme", "Sales.", SUCCESSFUL, "CN=Sales.O=Acme"},
      {"Sales.Acme", "Bob.Other..", SUCCESSFUL, "CN=Bob.O=Other"},
      {"Sales.Acme", "Bob..", SUCCESSFUL, "CN=Bob"},
      {"Sales.Acme", "Bob...", ERR_INVALID_NAME, ""},
      {"Sales.Acme", ".Bob.Other", SUCCESSFUL, "CN=Bob.O=Other"},
      {"Sales.Acme", ".Acme", SUCCESSFUL, "CN=Acme"},
      {"Sales.Acme", "", SUCCESSFUL, "OU=Sales.O=Acme"},
      {"Sales.Acme", ".", SUCCESSFUL, "O=Acme"},
      {"Sales.Acme", "..", SUCCESSFUL, "[Root]"},
      {"Sales.Acme", "cn=bob.ou=east", SUCCESSFUL, "cn=bob.ou=east.OU=Sales.O=Acme"},
      {"Sales.Acme", "X=Bob", SUCCESSFUL, "X=Bob.OU=Sales.O=Acme"},
      {"Sales.Acme", "=Bob", SUCCESSFUL, "=Bob.OU=Sales.O=Acme"},
      {"Sales.Acme", "Bob\\.Smith", SUCCESSFUL, "CN=Bob\\.Smith.OU=Sales.O=Acme"},
      {"Sales.Acme", "a\\\\b", SUCCESSFUL, "CN=a\\\\b.OU=Sales.O=Acme"},
      {"Sales.Acme", "CN=a=b", SUCCESSFUL, "CN=a\\=b.OU=Sales.O=Acme"},
      {"Sales.Acme", "B\\ob", SUCCESSFUL, "CN=Bob.OU=Sales.O=Acme"},
      {"Sales.Acme", "[Public]", SUCCESSFUL, "[Public]"},
      {"Sales.Acme", "[root]", SUCCESSFUL, "[root]"},
      {"Sales.Acme", "[Nobody]", ERR_INVALID_NAME, ""},
      {"Sales.Acme", "a..b", ERR_INVALID_NAME, ""},
      {"Sales.Acme", "..Bob", ERR_INVALID_NAME, ""},
      {"Sales.Acme", ".Bob.", ERR_INVALID_NAME, ""},
      {"Sales.Acme", "Bob\\", ERR_INVALID_NAME, ""},
      {"Sales.Acme", "CN=.Acme", ERR_INVALID_NAME, ""},
      {"OU=East.OU=Sales.O=Acme", "Bob", SUCCESSFUL, "CN=Bob.OU=East.OU=Sales.O=Acme"},
      {"OU=East.OU=Sales.O=Acme", "Jane..", SUCCESSFUL, "CN=Jane.O=Acme"},
      {"East.ou=Sales.Acme", "Bob", SUCCESSFUL, "CN=Bob.OU=East.ou=Sales.O=Acme"},
      {".East.Sales.Acme", "Jane.", SUCCESSFUL, "CN=Jane.OU=Sales.O=Acme"},
  };
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.context) + " | " + c.name);
    SetNameContext(c.context);
    char canonical[MAX_DN_CHARS + 1] = "untouched";
    EXPECT_EQ(c.ccode, NWDSCanonicalizeName(context, c.name, canonical));
    // Only the code is checked for a refused name; the empty text in those rows is never read.
    if (c.ccode == SUCCESSFUL) {
      EXPECT_STREQ(c.canonical, canonical);
    }
  }
}

TEST_F(CanonicalizeName, GivesWhatTheNameReadInTheContextWritesForEveryShortName) {
  // Every name of up to four of these characters, in contexts plain and not, one after another
  // in the same context handle.
  const std::string kAlphabet = "aB.=\\[{ *";
  // Starts with the empty name and grows by length: 1 + 9 + 81 + 729 + 6561 = 7381 names, each
  // tried in six contexts.
  std::vector<std::string> names = {""};
  for (std::size_t start = 0, length = 0; length < 4; ++length) {
    // The names from start to end are those of the present length. end is taken before the loop
    // because the pushes lengthen names: the first pass turns the empty name into nine names, the
    // second reads places 1 to 9 and adds 81.
    const std::size_t end = names.size();
    for (std::size_t i = start; i < end; ++i) {
      for (char c : kAlphabet) names.push_back(names[i] + c);
    }
    start = end;
  }
  Start();
  for (const char* nameContext :
       {"[Root]", "Sales.Acme", "OU=East.o=Acme", "Dept\\.One.Org", "Caf\x82.Acme", "Acme"}) {
    SCOPED_TRACE(nameContext);
    SetNameContext(nameContext);
    NdsContext parsedContext;
    ASSERT_EQ(SUCCESSFUL, ParseNameContext(Cp850ToUtf8(nameContext), &parsedContext));
    for (const std::string& name : names) {
      // A fatal failure inside the helper leaves only the helper; this macro ends the test too, so
      // one mismatch is not repeated for thousands of names.
      ASSERT_NO_FATAL_FAILURE(ExpectTheFullReading(name, parsedContext));
    }
  }
}

TEST_F(CanonicalizeName, GivesWhatTheNameReadInTheContextWritesForLongerNames) {
  // Random names of up to forty characters, mostly plain letters and dots, now and then one of
  // the characters that make a name not plain, at every place of runs of eight.
  const std::string kRare = "=\\[{ *\x82\x7F\x1F";
  // A fixed seed gives the same names in each run, so a failure can be repeated.
  std::mt19937 random(20261224);
  Start();
  for (const char* nameContext : {"[Root]", "Sales.Acme"}) {
    SCOPED_TRACE(nameContext);
    SetNameContext(nameContext);
    NdsContext parsedContext;
    ASSERT_EQ(SUCCESSFUL, ParseNameContext(Cp850ToUtf8(nameContext), &parsedContext));
    for (int round = 0; round < 4000; ++round) {
      std::string name;
      const std::size_t length = random() % 41;
      for (std::size_t i = 0; i < length; ++i) {
        // Of the picks 0 to 39, those below 30 give a letter (26 to 29 fall on a to d again), 30
        // to 36 a dot and 37 to 39 a rare character: about 75, 17.5 and 7.5 percent.
        const unsigned pick = random() % 40;
        if (pick < 30) {
          name += static_cast<char>('a' + pick % 26);
        } else {
          name += pick < 37 ? '.' : kRare[random() % kRare.size()];
        }
      }
      ASSERT_NO_FATAL_FAILURE(ExpectTheFullReading(name, parsedContext));
    }
  }
}

TEST_F(CanonicalizeName, ReadsBracketedNamesAsTheFullReadingReadsThem) {
  // The known ones in any case, and texts that only look like them.
  Start("Sales.Acme");
  NdsContext parsedContext;
  ASSERT_EQ(SUCCESSFUL, ParseNameContext("Sales.Acme", &parsedContext));
  for (const std::string name :
       {"[Public]", "[public]", "[ROOT]", "[Self]", "[Creator]", "[Inheritance Mask]",
        "[inheritance mask]", "[Nobody]", "[Public", "[Public]x", "[Public].Acme", "[Pub\x82ic]",
        "[Inheritance Mask]x", "[Inheritance Masks]", "[", "[]", "[Public\x7F"}) {
    ASSERT_NO_FATAL_FAILURE(ExpectTheFullReading(name, parsedContext));
  }
}

TEST_F(CanonicalizeName, KeepsTypedFormUnderTypelessFlagAndLooksNothingUp) {
  Start("Sales.Acme");
  SetTypeless(true);
  char canonical[MAX_DN_CHARS + 1] = {};
  // The typeless flag does not strip the types, and the test creates no entry named Ghost or
  // Nowhere, yet the call succeeds. The two context levels follow the typed components, so only
  // Acme, the last, gets O.
  ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, "Ghost.Nowhere", canonical));
  EXPECT_STREQ("CN=Ghost.OU=Nowhere.OU=Sales.O=Acme", canonical);
}

TEST_F(CanonicalizeName, RefusesResultsLongerThan256Characters) {
  Start();
  std::string fits(253, 'x');  // "CN=" and 253 letters: 256 characters
  // One letter more makes 257 characters with the type, so the limit is on the name as written:
  // the 254 typed characters alone would be within it.
  std::string tooLong(254, 'x');
  char canonical[MAX_DN_CHARS + 1] = {};
  ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, fits.c_str(), canonical));
  EXPECT_EQ(256u, std::string(canonical).size());
  EXPECT_EQ(ERR_DN_TOO_LONG, NWDSCanonicalizeName(context, tooLong.c_str(), canonical));
}

TEST_F(CanonicalizeName, NamesAboutTheMostCharactersLongReadAsTheFullReadingReadsThem) {
  // Plain names of 250 to 260 characters, with and without dots, a dot last but one or at the
  // most characters the client takes.
  Start();
  NdsContext parsedContext;
  for (std::size_t length = 250; length <= 260; ++length) {
    // The step between dots: 0 means none, and 255 or 256 give at most one dot, at that index. A
    // name of 257 characters with step 255 has its dot at index 255, last but one; shorter names
    // get none from that step.
    for (const std::size_t dotEvery : {0u, 2u, 7u, 255u, 256u}) {
      std::string name(length, 'x');
      // Stopping before length - 1 keeps the last character an x, since a dot there would mean a
      // level up. The test of dotEvery ends the loop at once for 0, a step that would never
      // advance.
      for (std::size_t i = dotEvery; dotEvery != 0 && i < length - 1; i += dotEvery) name[i] = '.';
      ASSERT_NO_FATAL_FAILURE(ExpectTheFullReading(name, parsedContext));
    }
  }
}

TEST_F(CanonicalizeName, ARefusedNameLeavesTheRoomAsItWas) {
  Start();
  std::string manyParts;  // short enough, but each dot adds a type
  // 241 characters as typed, but 81 components: 161 characters of values, 80 dots and 242 of types
  // (one CN=, 79 OU=, one O=) make 483, over the limit.
  for (int i = 0; i < 80; ++i) manyParts += "ab.";
  manyParts += "c";
  for (const std::string& name : {std::string(254, 'x'), manyParts, std::string("a..b"),
                                  std::string("a\\")}) {
    SCOPED_TRACE(name);
    std::string room(MAX_DN_CHARS + 1, '#');
    EXPECT_NE(SUCCESSFUL, NWDSCanonicalizeName(context, name.c_str(), room.data()));
    EXPECT_EQ(std::string(MAX_DN_CHARS + 1, '#'), room);
  }
}

TEST_F(CanonicalizeName, KeepsCodePageLetters) {
  Start();
  char canonical[MAX_DN_CHARS + 1] = {};
  // 0x82 is e acute and 0x99 O diaeresis in code page 850.
  ASSERT_EQ(SUCCESSFUL, NWDSCanonicalizeName(context, "Ren\x82.\x99st", canonical));
  EXPECT_STREQ("CN=Ren\x82.O=\x99st", canonical);
}

TEST(RelativeNdsName, WritesFewestLevelsUpToAProperAncestor) {
  struct Case {
    const char* context;
    const char* object;
    bool typeless;
    const char* relative;
  };
  // A context level without a type matches a component of another spelling of case or any type, so
  // Acme stands above cn=Admin,o=Acme; OU=Acme does not, and the name is then written from the
  // root with a leading dot. In East.Sales.Acme, Admin lies under Acme, two levels up, hence its
  // two trailing dots. The context's own entry is named from its parent: ou=Sales in Sales.Acme
  // becomes "Sales.".
  const Case kCases[] = {
      {"Sales.Acme", "cn=Bob,ou=East,ou=Sales,o=Acme", true, "Bob.East"},
      {"Sales.Acme", "cn=Jane,ou=Sales,o=Acme", true, "Jane"},
      {"Sales.Acme", "ou=Sales,o=Acme", true, "Sales."},
      {"Sales.Acme", "cn=Admin,o=Acme", true, "Admin."},
      {"Sales.Acme", "o=Acme", true, ".Acme"},
      {"Acme", "o=Acme", true, "Acme."},
      {"acme", "o=Acme", false, "O=Acme."},
      {"Sales.Acme", "cn=Bob,o=Other", true, ".Bob.Other"},
      {"Sales.Acme", "cn=Bob,ou=East,ou=Sales,o=Acme", false, "CN=Bob.OU=East"},
      {"Sales.Acme", "cn=Admin,o=Acme", false, "CN=Admin."},
      {"sales.ACME", "cn=Jane,ou=Sales,o=Acme", true, "Jane"},
      {"East.Sales.Acme", "cn=Admin,o=Acme", true, "Admin.."},
      {"East.Sales.Acme", "cn=Jane,ou=Sales,o=Acme", true, "Jane."},
      {"O=Acme", "cn=Admin,o=Acme", true, "Admin"},
      {"OU=Acme", "cn=Admin,o=Acme", true, ".Admin.Acme"},
      {"[Root]", "cn=Bob,ou=East,ou=Sales,o=Acme", true, "Bob.East.Sales.Acme"},
      {"[Root]", "cn=Bob,ou=East,ou=Sales,o=Acme", false, "CN=Bob.OU=East.OU=Sales.O=Acme"},
      {"[Root]", "o=Acme", true, "Acme"},
      {"Acme", "cn=Bob.Smith,o=Acme", true, "Bob\\.Smith"},
      {"Acme", "cn=a=b\\\\c,o=Acme", true, "a\\=b\\\\c"},
      {"Acme", "cn=[x],o=Acme", true, "\\[x]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.context) + " | " + c.object);
    NdsContext context;
    ASSERT_EQ(SUCCESSFUL, ParseNameContext(c.context, &context));
    // A dot, an '=' or a leading bracket in a value gains a backslash, since bare it would split
    // the component, mark a type or read as a bracketed name.
    EXPECT_EQ(c.relative, RelativeNdsName(Dn(c.object), context, c.typeless));
  }
}

TEST(RelativeNdsName, ResolvesBackToTheSameObject) {
  const char* kContexts[] = {"[Root]", "Acme", "Sales.Acme", "East.Sales.Acme", "Other"};
  const char* kObjects[] = {"cn=Bob,ou=East,ou=Sales,o=Acme", "ou=Sales,o=Acme", "o=Acme",
                            "cn=Bob,o=Other", "cn=Dot.Ted\\\\ \\\\=x,ou=Sales,o=Acme",
                            "cn=[Public],o=Acme", "cn=*,o=Acme"};
  for (const char* contextText : kContexts) {
    NdsContext context;
    ASSERT_EQ(SUCCESSFUL, ParseNameContext(contextText, &context));
    for (const char* objectText : kObjects) {
      for (bool typeless : {true, false}) {
        DirName object = Dn(objectText);
        std::string relative = RelativeNdsName(object, context, typeless);
        SCOPED_TRACE(std::string(contextText) + " | " + relative);
        NdsName name;
        ASSERT_EQ(SUCCESSFUL, ParseNdsName(relative, &name));
        DirName full;
        std::string special;
        ASSERT_EQ(SUCCESSFUL, ResolveNdsName(name, context, &full, &special));
        // cn=[Public] is an ordinary entry here; if its text read as the special name, special
        // would be filled.
        EXPECT_TRUE(special.empty());
        ASSERT_EQ(object.size(), full.size());
        // Only values are compared: a typeless text carries no types to read back.
        for (std::size_t i = 0; i < object.size(); ++i) {
          EXPECT_EQ(object[i].value, full[i].value);
        }
      }
    }
  }
}

TEST(MeantName, IsWhatTheWrittenNameReadsAs) {
  const char* kContexts[] = {"[Root]", "Acme", "Sales.Acme", "East.Sales.Acme", "OU=Sales.o=Acme"};
  std::vector<DirName> objects;
  for (const char* text : {"cn=Bob,ou=East,ou=Sales,o=Acme", "ou=Sales,o=Acme", "o=Acme",
                           "cn=Bob,o=Other", "cn=Dot.Ted\\\\ \\\\=x,ou=Sales,o=Acme",
                           "cn=[Public],o=Acme", "L=x,c=US"}) {
    objects.push_back(Dn(text));
  }
  // Names a deleted subject may have: nothing between two dots, an empty type.
  objects.push_back(DirName{{"CN", ""}, {"OU", "Sales"}, {"O", "Acme"}});
  objects.push_back(DirName{{"CN", "Bob"}, {"OU", ""}, {"O", "Acme"}});
  objects.push_back(DirName{{"", "Bob"}, {"OU", "Sales"}, {"O", "Acme"}});
  for (const char* contextText : kContexts) {
    NdsContext context;
    ASSERT_EQ(SUCCESSFUL, ParseNameContext(contextText, &context));
    for (const DirName& object : objects) {
      const RelativeForm form = RelativeFormOf(object, context);
      for (bool typeless : {true, false}) {
        const std::string text = WriteRelativeName(object, form, typeless);
        SCOPED_TRACE(std::string(contextText) + " | " + text);
        EXPECT_EQ(RelativeNdsName(object, context, typeless), text);
        NdsName name;
        DirName read;
        std::string special;
        // Resolving runs only after a successful parse. A text that reads as a bracketed name
        // counts as not reading, for it gives no components.
        const bool reads = ParseNdsName(text, &name) == SUCCESSFUL &&
                           ResolveNdsName(name, context, &read, &special) == SUCCESSFUL &&
                           special.empty();
        DirName meant;
        // MeantName has to agree on both points: whether the text reads at all and, if so, which
        // components and types it gives. A component written without a type counts as having none,
        // though the object has one.
        ASSERT_EQ(reads, MeantName(object, context, form, typeless, &meant));
        if (!reads) continue;
        ASSERT_EQ(read.size(), meant.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
          EXPECT_EQ(read[i].type, meant[i].type);
          EXPECT_EQ(read[i].value, meant[i].value);
        }
      }
    }
  }
}

// Each case: the text, then what it parses to ("-" for an invalid name): the components
// (type=value, '|' between them; "=v" for an empty type written), then flags.
TEST(ParseNdsName, SplitsDotsTypesAndEscapesWhereTheyStand) {
  struct Case {
    const char* text;
    const char* components;  // "-": ERR_INVALID_NAME
    bool absolute;
    std::size_t upLevels;
  };
  // A component's types are joined apart from its values: "Barbara Jensen+UID=b\+j" gives the type
  // +UID, its first part empty, and the value Barbara Jensen+b\+j. The parser knows no context, so
  // "..." succeeds with three levels up; only a later step can find that too many.
  const Case kCases[] = {
      {"", "", false, 0},
      {"Bob", "Bob", false, 0},
      {"CN=Bob.OU=Sales.O=Acme", "CN=Bob|OU=Sales|O=Acme", false, 0},
      {".Bob.Acme", "Bob|Acme", true, 0},
      {"Bob..", "Bob", false, 2},
      {".", "", false, 1},
      {"...", "", false, 3},
      {"=Bob", "=Bob", false, 0},
      {"cn=a=b", "cn=a=b", false, 0},
      {"a\\=b=c", "a=b=c", false, 0},
      // A value keeps its '\\' and '+' escaped; an unescaped '+' joins values, typed or not.
      {"Dot\\.Ted\\\\.x", "Dot.Ted\\\\|x", false, 0},
      {"a\\+b\\.c", "a\\+b.c", false, 0},
      {"Barbara Jensen+bjensen.People", "Barbara Jensen+bjensen|People", false, 0},
      {"CN=Barbara Jensen+UID=bjensen", "CN+UID=Barbara Jensen+bjensen", false, 0},
      {"Barbara Jensen+UID=b\\+j", "+UID=Barbara Jensen+b\\+j", false, 0},
      {"a+b=c\\=d", "+b=a+c=d", false, 0},
      {"=a+b", "a+b", false, 0},
      {"t\\\\x=y", "t\\x=y", false, 0},
      {"t\\+u=x", "-", false, 0},
      {"a+t\\+u=x", "-", false, 0},
      {"a+", "-", false, 0},
      {"+b", "-", false, 0},
      {"a++b", "-", false, 0},
      {"CN=a+UID=", "-", false, 0},
      {"\\[Public]", "[Public]", false, 0},
      {"[public]", "", false, 0},
      {"[Nobody]", "-", false, 0},
      {"Bob\\", "-", false, 0},
      {"Bob..Acme", "-", false, 0},
      {"..Bob", "-", false, 0},
      {".Bob.", "-", false, 0},
      {"CN=.Acme", "-", false, 0},
      {"=", "-", false, 0},
  };
  NdsName name;
  // The same NdsName for every case: what one parse leaves never shows in the next.
  ASSERT_EQ(SUCCESSFUL, ParseNdsName("CN=Long.OU=Left.OU=Over.O=Here", &name));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const NWDSCCODE ccode = ParseNdsName(c.text, &name);
    if (std::string(c.components) == "-") {
      EXPECT_EQ(ERR_INVALID_NAME, ccode);
      continue;
    }
    ASSERT_EQ(SUCCESSFUL, ccode);
    std::string parts;
    for (const NdsComponent& part : name.components) {
      if (!parts.empty()) parts += '|';
      // The typed flag decides whether '=' is shown, not the text of the type, so "=Bob" with its
      // empty type stays distinct from "Bob".
      if (part.typed) parts += part.type + "=";
      parts += part.value;
    }
    EXPECT_EQ(c.components, parts);
    EXPECT_EQ(c.absolute, name.absolute);
    EXPECT_EQ(c.upLevels, name.upLevels);
    // Only an unescaped bracket at the start makes a bracketed name: "\[Public]" begins with a
    // backslash and is a plain value. For the empty text the character read is the terminator.
    EXPECT_EQ(c.text[0] == '[', !name.bracketed.empty());
  }
}

TEST(ResolveNdsName, CarriesNoTypeForComponentsWrittenWithout) {
  NdsContext context;
  ASSERT_EQ(SUCCESSFUL, ParseNameContext("OU=Sales.Acme", &context));
  NdsName name;
  ASSERT_EQ(SUCCESSFUL, ParseNdsName("Bob.ou=East", &name));
  DirName full;
  std::string special;
  ASSERT_EQ(SUCCESSFUL, ResolveNdsName(name, context, &full, &special));
  ASSERT_EQ(4u, full.size());
  EXPECT_EQ("", full[0].type);
  EXPECT_EQ("ou", full[1].type);
  EXPECT_EQ("OU", full[2].type);
  // Resolving adds no type by place, unlike the canonical form, which would write O here.
  EXPECT_EQ("", full[3].type);
  // A bracketed name comes back through special in its known spelling, though typed in lower case.
  ASSERT_EQ(SUCCESSFUL, ParseNdsName("[public]", &name));
  ASSERT_EQ(SUCCESSFUL, ResolveNdsName(name, context, &full, &special));
  EXPECT_EQ("[Public]", special);
}

}  // namespace
}  // namespace larkspur
