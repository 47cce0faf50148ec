/*
 * Checks NWDSSearch and the filter calls that feed it: which objects a base, scope and filter
 * select, and how their names are spelled relative to the context. A filter is built as tokens on
 * a cursor, then put into a buffer, which takes the cursor with it. Results come in batches tied
 * together by a handle, and each batch is read by its count and then name by name. The remaining
 * tests cover refused handles and filters, and names that are too long or hold characters the
 * client's code page lacks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/nwds.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

using Names = std::vector<std::string>;

// Fixture over the tree in memory with the context at Sales.Acme. It owns every buffer that Buffer
// and Filter hand out and frees them in TearDown, so tests must not free them.
class ClientSearch : public testing::FakeClientTest {
 protected:
  void SetUp() override {
    testing::AddAcmeTree(&tree);
    Start("Sales.Acme");
  }
  void TearDown() override {
    for (Buf_T* buf : buffers_) NWDSFreeBuf(buf);
    FakeClientTest::TearDown();
  }
  // A filter of attribute = pattern terms joined by OR, as the engine builds it.
  Buf_T* Filter(const std::vector<std::pair<const char*, const char*>>& terms) {
    // Two terms CN = J* and OU = J* become the tokens name, equals, value, OR, name, equals,
    // value, END. The tokens must come in this order, as NWDSPutFilter refuses others.
    Buf_T* buf = Buffer();
    EXPECT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_SEARCH_FILTER, buf));
    Filter_Cursor_T* cursor = nullptr;
    EXPECT_EQ(SUCCESSFUL, NWDSAllocFilter(&cursor));
    for (std::size_t i = 0; i < terms.size(); ++i) {
      EXPECT_EQ(SUCCESSFUL,
                NWDSAddFilterToken(cursor, FTOK_ANAME, terms[i].first, SYN_CLASS_NAME));
      EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0));
      EXPECT_EQ(SUCCESSFUL,
                NWDSAddFilterToken(cursor, FTOK_AVAL, terms[i].second, SYN_CLASS_NAME));
      // OR stands only between two terms; one behind the last term would make the filter
      // malformed. An empty list of terms gives END alone, which is refused too.
      if (i + 1 < terms.size()) {
        EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_OR, nullptr, 0));
      }
    }
    EXPECT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0));
    // The put consumes the cursor, so it is not freed here. No release function is passed, as the
    // terms stay the caller's.
    EXPECT_EQ(SUCCESSFUL, NWDSPutFilter(context, buf, cursor, nullptr));
    return buf;
  }
  Buf_T* Buffer() {
    Buf_T* buf = nullptr;
    EXPECT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
    buffers_.push_back(buf);
    return buf;
  }
  // Fetches one batch of the whole subtree without a filter. Passing the same handle again goes on
  // with the iteration, and -1 starts a new one.
  NWDSCCODE SearchOnce(const char* base, std::int32_t* handle, Buf_T* result) {
    return NWDSSearch(context, base, DS_SEARCH_SUBTREE, 0, nullptr, DS_ATTRIBUTE_VALUES, 0,
                      nullptr, handle, 0, nullptr, result);
  }

 private:
  std::vector<Buf_T*> buffers_;
};

TEST_F(ClientSearch, ScopesAndBasesGiveNamesRelativeToTheContext) {
  struct Case {
    const char* base;
    int scope;
    bool typeless;
    Names names;
  };
  // An empty base is the context itself. A lone dot drops Sales and leaves Acme, whose children
  // are given as "Sales." and "Admin.". Objects straight below the root share nothing with the
  // context and get a leading dot.
  const Case kCases[] = {
      {"", DS_SEARCH_ENTRY, true, {"Sales."}},
      {"", DS_SEARCH_SUBORDINATES, true, {"East", "Jane", "Staff"}},
      {"", DS_SEARCH_SUBTREE, true, {"Sales.", "East", "Bob.East", "Jane", "Staff"}},
      {"East", DS_SEARCH_SUBORDINATES, true, {"Bob.East"}},
      {".", DS_SEARCH_SUBORDINATES, true, {"Sales.", "Admin."}},
      {"[Root]", DS_SEARCH_SUBORDINATES, true, {".Acme", ".Other"}},
      {".Other", DS_SEARCH_SUBTREE, true, {".Other", ".Bob.Other"}},
      {"", DS_SEARCH_SUBORDINATES, false, {"OU=East", "CN=Jane", "CN=Staff"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " scope " + std::to_string(c.scope));
    SetTypeless(c.typeless);
    EXPECT_EQ(c.names, SearchAll(c.base, c.scope, nullptr));
  }
}

TEST_F(ClientSearch, NamesThatATypelessNameWouldConfuseComeWithTheirTypes) {
  // A container Staff beside the group Staff, and a Lee below each; the group comes first.
  tree.Add("ou=Staff,ou=Sales,o=Acme", "Organizational Unit");
  tree.Add("cn=Lee,cn=Staff,ou=Sales,o=Acme", "User");
  tree.Add("cn=Lee,ou=Staff,ou=Sales,o=Acme", "User");
  tree.Add("cn=Kim,ou=Staff,ou=Sales,o=Acme", "User");
  struct Case {
    const char* context;
    bool typeless;
    Names names;
  };
  // A name gets types only where the typeless form would lead to another object. "Lee.Staff"
  // reaches the Lee below the group, so the other one becomes "CN=Lee.OU=Staff". Kim exists below
  // the container alone, so "Kim.Staff" is enough although the group comes first.
  const Case kCases[] = {
      {"Sales.Acme", true, {"Staff", "OU=Staff", "Lee.Staff", "CN=Lee.OU=Staff", "Kim.Staff"}},
      {"Sales.Acme",
       false,
       {"CN=Staff", "OU=Staff", "CN=Lee.CN=Staff", "CN=Lee.OU=Staff", "CN=Kim.OU=Staff"}},
      // Here the context's own part fits the group first, so only a name from [Root] will do.
      {"Staff.Sales.Acme",
       true,
       {"Staff.", "OU=Staff.", "Lee", ".CN=Lee.OU=Staff.OU=Sales.O=Acme", "Kim"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.context) + (c.typeless ? " typeless" : " typed"));
    SetNameContext(c.context);
    SetTypeless(c.typeless);
    Names names =
        SearchAll(".Sales.Acme", DS_SEARCH_SUBTREE,
                  Filter({{"CN", "Staff"}, {"OU", "Staff"}, {"CN", "Lee"}, {"CN", "Kim"}}));
    EXPECT_EQ(c.names, names);
    // Each name reaches the object it was given for.
    for (const std::string& name : names) {
      Object_Info_T info{};
      EXPECT_EQ(SUCCESSFUL, NWDSReadObjectInfo(context, name.c_str(), nullptr, &info)) << name;
    }
  }
}

TEST_F(ClientSearch, FiltersMatchNamingValuesWithWildcards) {
  SetTypeless(true);
  SetNameContext("[Root]");
  struct Case {
    std::vector<std::pair<const char*, const char*>> terms;
    Names names;
  };
  // The terms test the value that names an object, each for one naming attribute. "b*" finds Bob,
  // so case does not count; "*a*" gives its matches in tree order, not sorted; and a filter that
  // matches nothing gives an empty list, not a code.
  const Case kCases[] = {
      {{{"CN", "J*"}, {"OU", "J*"}, {"O", "J*"}}, {"Jane.Sales.Acme"}},
      {{{"CN", "b*"}, {"OU", "b*"}, {"O", "b*"}}, {"Bob.East.Sales.Acme", "Bob.Other"}},
      {{{"CN", "*a*"}, {"OU", "*a*"}, {"O", "*a*"}},
       {"Acme", "Sales.Acme", "East.Sales.Acme", "Jane.Sales.Acme", "Admin.Acme",
        "Staff.Sales.Acme"}},
      {{{"OU", "*"}}, {"Sales.Acme", "East.Sales.Acme"}},
      {{{"C", "U*"}}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.terms.front().second);
    EXPECT_EQ(c.names, SearchAll("", DS_SEARCH_SUBTREE, Filter(c.terms)));
  }
}

TEST_F(ClientSearch, MissingBaseGivesNoSuchEntry) {
  // Setting a context that names no object is not checked here; the search with an empty base is
  // what reports it, and it leaves the handle at -1.
  SetNameContext("Nowhere.Acme");
  std::int32_t handle = -1;
  EXPECT_EQ(ERR_NO_SUCH_ENTRY, SearchOnce("", &handle, Buffer()));
  EXPECT_EQ(-1, handle);
}

TEST_F(ClientSearch, SeveralHundredObjectsComeInSeveralBatchesInFileOrder) {
  tree.Add("ou=Many,o=Acme", "Organizational Unit");
  Names expected = {"Many"};
  // With the container itself that makes 601 objects, far more than one result buffer holds.
  for (int i = 0; i < 600; ++i) {
    std::string user = "User Number " + std::to_string(i);
    tree.Add("cn=" + user + ",ou=Many,o=Acme", "User");
    expected.push_back(user);
  }
  SetTypeless(true);
  SetNameContext("Many.Acme");
  // From inside Many.Acme the container is one level up from its own children, so it is given with
  // a trailing dot.
  expected.front() = "Many.";
  Buf_T* result = Buffer();
  std::int32_t handle = -1;
  Names names;
  int batches = 0;
  do {
    ASSERT_EQ(SUCCESSFUL, SearchOnce("", &handle, result));
    ++batches;
    std::uint32_t count = 0;
    ASSERT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, result, &count));
    for (std::uint32_t i = 0; i < count; ++i) {
      char name[MAX_DN_CHARS + 1] = {};
      Object_Info_T info{};
      ASSERT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, &info));
      // The container is the first object of the first batch, and whatever follows it is a user.
      EXPECT_STREQ(names.empty() ? "Organizational Unit" : "User", info.baseClass);
      names.push_back(name);
    }
    // Reads once more than the count allows, into a separate array, and expects a code. This
    // happens in each batch, so the count and the records must agree every time.
    char extra[MAX_DN_CHARS + 1] = {};
    EXPECT_EQ(ERR_BUFFER_EMPTY, NWDSGetObjectName(context, result, extra, nullptr, nullptr));
  } while (handle != -1);
  EXPECT_GT(batches, 3);
  EXPECT_EQ(expected, names);
}

TEST_F(ClientSearch, ClosedOrUnknownIterationsAreRefused) {
  // Three hundred users are more than the first batch can take, so the handle stays open for the
  // closing calls.
  for (int i = 0; i < 300; ++i) tree.Add("cn=U" + std::to_string(i) + ",o=Other", "User");
  Buf_T* result = Buffer();
  std::int32_t handle = -1;
  ASSERT_EQ(SUCCESSFUL, SearchOnce(".Other", &handle, result));
  ASSERT_NE(-1, handle);
  // The verb must match the call that opened the iteration. The refusal leaves it open, as the
  // next line closes it successfully.
  EXPECT_EQ(ERR_INVALID_ITERATION, NWDSCloseIteration(context, handle, DSV_READ));
  EXPECT_EQ(SUCCESSFUL, NWDSCloseIteration(context, handle, DSV_SEARCH));
  EXPECT_EQ(ERR_INVALID_ITERATION, SearchOnce(".Other", &handle, result));
  EXPECT_EQ(ERR_INVALID_ITERATION, NWDSCloseIteration(context, handle, DSV_SEARCH));
  std::int32_t unknown = 12345;
  EXPECT_EQ(ERR_INVALID_ITERATION, SearchOnce(".Other", &unknown, result));
}

TEST_F(ClientSearch, MalformedFiltersAreRefused) {
  struct Token {
    std::uint16_t token;
    const char* value;
  };
  // In order: a comparison without its value, a filter without END, an OR with nothing behind it,
  // a value without an attribute name, a filter with no term at all, and a token behind END.
  const std::vector<std::vector<Token>> kCases = {
      {{FTOK_ANAME, "CN"}, {FTOK_EQ, nullptr}, {FTOK_END, nullptr}},
      {{FTOK_ANAME, "CN"}, {FTOK_EQ, nullptr}, {FTOK_AVAL, "J*"}},
      {{FTOK_ANAME, "CN"}, {FTOK_EQ, nullptr}, {FTOK_AVAL, "J*"}, {FTOK_OR, nullptr},
       {FTOK_END, nullptr}},
      {{FTOK_EQ, nullptr}, {FTOK_AVAL, "J*"}, {FTOK_END, nullptr}},
      {{FTOK_END, nullptr}},
      {{FTOK_ANAME, "CN"}, {FTOK_EQ, nullptr}, {FTOK_AVAL, "J*"}, {FTOK_END, nullptr},
       {FTOK_END, nullptr}},
  };
  for (std::size_t i = 0; i < kCases.size(); ++i) {
    SCOPED_TRACE(i);
    Buf_T* buf = Buffer();
    ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_SEARCH_FILTER, buf));
    Filter_Cursor_T* cursor = nullptr;
    ASSERT_EQ(SUCCESSFUL, NWDSAllocFilter(&cursor));
    for (const Token& t : kCases[i]) {
      // Tokens are accepted one by one whatever their order; only the put looks at the sequence as
      // a whole.
      ASSERT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, t.token, t.value, SYN_CLASS_NAME));
    }
    EXPECT_EQ(ERR_INVALID_FILTER, NWDSPutFilter(context, buf, cursor, nullptr));
  }
  Filter_Cursor_T* cursor = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocFilter(&cursor));
  // These two are refused when added: 99 is no known token, and a value token needs a value.
  EXPECT_EQ(ERR_INVALID_FILTER, NWDSAddFilterToken(cursor, 99, nullptr, 0));
  EXPECT_EQ(ERR_NULL_POINTER, NWDSAddFilterToken(cursor, FTOK_AVAL, nullptr, SYN_CLASS_NAME));
  Buf_T* readBuf = Buffer();
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, readBuf));
  // The buffer was prepared for a read, and a filter fits only one prepared with
  // DSV_SEARCH_FILTER.
  EXPECT_EQ(ERR_BAD_VERB, NWDSPutFilter(context, readBuf, cursor, nullptr));
  // The cursor was consumed by the failed put.
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0));
}

// The counter stands outside the test because the release function is passed as a plain function
// pointer. It frees nothing, since the values here are a literal and a local array.
int releasedValues = 0;
void ReleaseValue(std::uint32_t /*syntax*/, void* /*value*/) { ++releasedValues; }

TEST_F(ClientSearch, FilterKeepsItsOwnCopyOfEachValue) {
  SetNameContext("[Root]");
  SetTypeless(true);
  char pattern[MAX_DN_CHARS + 1] = "J*";
  Buf_T* buf = Buffer();
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_SEARCH_FILTER, buf));
  Filter_Cursor_T* cursor = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocFilter(&cursor));
  ASSERT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_ANAME, "CN", SYN_CLASS_NAME));
  ASSERT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0));
  ASSERT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_AVAL, pattern, SYN_CLASS_NAME));
  ASSERT_EQ(SUCCESSFUL, NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0));
  releasedValues = 0;
  ASSERT_EQ(SUCCESSFUL, NWDSPutFilter(context, buf, cursor, ReleaseValue));
  // The attribute name and the pattern are released once each; the equals and END tokens carry no
  // value.
  EXPECT_EQ(2, releasedValues);
  // Overwrites the caller's pattern after the put. A filter that still pointed to it would look
  // for the new text and miss Jane, whom "J*" finds.
  std::snprintf(pattern, sizeof pattern, "Bob.East.Sales.Acme");
  EXPECT_EQ(Names{"Jane.Sales.Acme"}, SearchAll("", DS_SEARCH_SUBTREE, buf));
}

TEST_F(ClientSearch, NamesComeWholeOrAsACodeNeverCut) {
  tree.Add("ou=Far,o=Other", "Organizational Unit");
  tree.Add("cn=" + std::string(300, 'x') + ",ou=Far,o=Other", "User");
  tree.Add("cn=Caf\xC3\xA9,ou=Far,o=Other", "User");
  tree.Add("cn=\xE2\x82\xAC uro,ou=Far,o=Other", "User");
  EntryId cutId = tree.Add("cn=Bob,ou=Far,o=Other", "User");
  testing::FakeTree::Entry& cut = tree.entries[cutId];
  // The NUL is appended by itself because a literal ending in it would be cut there when added as
  // a C string. The name becomes Bob, NUL, Other.
  cut.name.front().value.push_back('\0');
  cut.name.front().value += "Other";
  SetTypeless(true);
  SetNameContext("Far.Other");
  Buf_T* result = Buffer();
  std::int32_t handle = -1;
  ASSERT_EQ(SUCCESSFUL, NWDSSearch(context, "", DS_SEARCH_SUBORDINATES, 0, nullptr,
                                   DS_ATTRIBUTE_VALUES, 0, nullptr, &handle, 0, nullptr, result));
  char name[MAX_DN_CHARS + 1] = {};
  // The name of 300 letters gives a code instead of a shortened text, and the position still moves
  // on, so the next call gives the next object.
  EXPECT_EQ(ERR_DN_TOO_LONG, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_STREQ("Caf\x82", name);
  EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_STREQ("{U+20AC} uro", name);
  // A NUL is an escape too, so the name never reads as plain Bob, another object.
  EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_STREQ("Bob{U+0000}Other", name);
}

TEST_F(ClientSearch, ANameNoBufferHoldsComesAloneAsTheCodeOfANameTooLong) {
  tree.Add("ou=Far,o=Other", "Organizational Unit");
  tree.Add("cn=Alpha,ou=Far,o=Other", "User");
  // Five thousand letters are too many for the result buffer itself, unlike a name that is merely
  // longer than a caller's array.
  tree.Add("cn=" + std::string(5000, 'x') + ",ou=Far,o=Other", "User");
  tree.Add("cn=Zulu,ou=Far,o=Other", "User");
  SetTypeless(true);
  SetNameContext("Far.Other");
  Buf_T* result = Buffer();
  std::int32_t handle = -1;
  std::uint32_t count = 0;
  char name[MAX_DN_CHARS + 1] = {};
  // Each call continues with the shared handle and refreshes count. An ASSERT in here leaves only
  // the lambda, so the test checks count itself after most calls.
  const auto nextBatch = [&] {
    ASSERT_EQ(SUCCESSFUL, NWDSSearch(context, "", DS_SEARCH_SUBORDINATES, 0, nullptr,
                                     DS_ATTRIBUTE_VALUES, 0, nullptr, &handle, 0, nullptr, result));
    ASSERT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, result, &count));
  };
  nextBatch();
  ASSERT_EQ(1u, count);
  EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_STREQ("Alpha", name);
  // An open handle after one short name shows that the batch ended because the long name would not
  // fit behind it.
  ASSERT_NE(-1, handle);
  // The long one comes alone in the next batch, and what follows it in the one after.
  nextBatch();
  ASSERT_EQ(1u, count);
  Object_Info_T info{};
  EXPECT_EQ(ERR_DN_TOO_LONG, NWDSGetObjectName(context, result, name, nullptr, &info));
  // The name that is too long does not end the iteration; Zulu must still come.
  ASSERT_NE(-1, handle);
  nextBatch();
  ASSERT_EQ(1u, count);
  EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_STREQ("Zulu", name);
  // The handle is back at -1, so the next call starts the search from the beginning with the same
  // result buffer.
  EXPECT_EQ(-1, handle);
  // A search started again holds no note of the long one where Alpha's record now sits.
  nextBatch();
  EXPECT_EQ(SUCCESSFUL, NWDSGetObjectName(context, result, name, nullptr, nullptr));
  EXPECT_STREQ("Alpha", name);
}

}  // namespace
}  // namespace larkspur
