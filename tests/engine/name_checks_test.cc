#include "engine/name_checks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/text_utils.h"
#include "pc/display_device.h"

namespace larkspur {
namespace {

// Fatal paths write plain output to standard output; the death test reads standard error.
void WithOutputOnStderr() {
  UseDisplay(nullptr);
  dup2(2, 1);
}

TEST(CheckNameSyntax, RemovesTypePrefixesWhereverTheyStand) {
  struct Case {
    const char* name;
    const char* result;
  };
  const Case kCases[] = {
      {"CN=J*.OU=Dept.O=Org", "J*.Dept.Org"},
      {"ou=Dept", "Dept"},
      {"C=X", "X"},
      {"cN=x.Ou=y", "x.y"},
      {"L=Here.O=Org", "Here.Org"},
      {"Admin", "Admin"},
      {"ST=x.T=y", "ST=x.T=y"},
      {"ACN=B", "AB"},
      {"CO=x", "Cx"},
      // The search goes on where the removed prefix began, so an earlier one formed
      // by the removal stays.
      {"CC==X", "C=X"},
      {"O==x", "=x"},
      {"OOU==x", "O=x"},
      {"", ""},
      {"*", "*"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char name[260];
    std::strcpy(name, c.name);
    CheckNameSyntax(name);
    EXPECT_STREQ(c.result, name);
  }
}

// The prefixes removed one after another, each wherever it stands: what the check must come to
// whichever way it goes.
std::string RemovedInTurn(const std::string& name) {
  char text[260];
  std::strcpy(text, name.c_str());
  for (const char* prefix : {"C=", "CN=", "L=", "O=", "OU="}) RemoveAll(prefix, text);
  return text;
}

TEST(CheckNameSyntax, ComesToTheRemovalsInTurnForEveryShortName) {
  // Every name of up to six of these characters that does not begin with '='.
  const std::string kAlphabet = "CcNOoUL=x.";
  std::vector<std::string> names = {""};
  for (std::size_t start = 0, length = 0; length < 6; ++length) {
    const std::size_t end = names.size();
    for (std::size_t i = start; i < end; ++i) {
      for (char c : kAlphabet) {
        if (names[i].empty() && c == '=') continue;
        names.push_back(names[i] + c);
      }
    }
    start = end;
  }
  for (const std::string& name : names) {
    char text[260];
    std::strcpy(text, name.c_str());
    CheckNameSyntax(text);
    ASSERT_EQ(RemovedInTurn(name), text) << name;
  }
}

TEST(CheckNameSyntax, ComesToTheRemovalsInTurnForRandomNamesOfEveryLengthUpToForty) {
  // The '=' are looked for a block of characters at a time, the last block over the one before
  // it: every length and every place of an '=' in a block; the letters of the prefixes in
  // either case.
  const std::string kAlphabet = "CcNnOoUuLl=x.";
  std::mt19937 random(20261225);
  for (std::size_t length = 1; length <= 40; ++length) {
    for (int round = 0; round < 400; ++round) {
      std::string name;
      while (name.size() < length) {
        const char c = kAlphabet[random() % kAlphabet.size()];
        if (!(name.empty() && c == '=')) name += c;
      }
      std::vector<char> text(name.begin(), name.end());
      text.push_back('\0');
      CheckNameSyntax(text.data());
      ASSERT_EQ(RemovedInTurn(name), text.data()) << name;
    }
  }
}

TEST(CheckNameSyntax, ComesToTheRemovalsInTurnForNamesOfManyParts) {
  // Names of up to forty typed parts (more than the one pass keeps the places of), some with an
  // '=' too close to the one before it, and one much longer than a name of the directory.
  const char* kParts[] = {"CN=a", "ou=Dept", "O=x", "L=y", "C=z", "OU=q=r", "b"};
  std::mt19937 random(20261224);
  for (std::size_t parts = 1; parts <= 40; ++parts) {
    for (int round = 0; round < 10; ++round) {
      std::string name;
      for (std::size_t i = 0; i < parts; ++i) {
        if (i > 0) name += '.';
        name += kParts[random() % std::size(kParts)];
      }
      std::vector<char> text(name.begin(), name.end());
      text.push_back('\0');
      CheckNameSyntax(text.data());
      char inTurn[1024];
      std::strcpy(inTurn, name.c_str());
      for (const char* prefix : {"C=", "CN=", "L=", "O=", "OU="}) RemoveAll(prefix, inTurn);
      ASSERT_STREQ(inTurn, text.data()) << name;
    }
  }
}

TEST(CheckWildcards, TellsWhetherTheTextHoldsAStar) {
  struct Case {
    const char* text;
    int wildcardAllowed;
    int result;
  };
  const Case kCases[] = {
      {"Bob", 0, 0}, {"Bob", 1, 0}, {"J*", 1, 1}, {"**", 1, 1}, {"", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.result, CheckWildcards(c.text, static_cast<std::int16_t>(c.wildcardAllowed)));
  }
}

TEST(NameChecksDeathTest, RefusedNamesEndTheRun) {
  EXPECT_EXIT(
      {
        WithOutputOnStderr();
        char name[] = "=Bob.O=Org";
        CheckNameSyntax(name);
      },
      ::testing::ExitedWithCode(1), "^Syntax error in name \\[=Bob\\.O=Org\\]\n$");

  struct Case {
    const char* text;
    int wildcardAllowed;
    const char* message;
  };
  const char* kQuestion = "^\nThe '\\?' is not a valid wildcard character in NDS\\.\n$";
  const char* kStar = "^\nUse of wildcard is not allowed for this entry\\.\n$";
  const Case kCases[] = {
      {"J?", 1, kQuestion},
      {"J?", 0, kQuestion},
      {"*?", 0, kQuestion},
      {"?*", 0, kQuestion},
      {"J*", 0, kStar},
      {"Full Name*", 0, kStar},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EXIT(
        {
          WithOutputOnStderr();
          CheckWildcards(c.text, static_cast<std::int16_t>(c.wildcardAllowed));
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace larkspur
