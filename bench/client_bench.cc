// The directory client's cost per object through the NDS calls, as a run of the program makes
// them, on generated trees of 10,000 and 100,000 users with five ACL values each: load the client
// (open the tree), search the whole subtree with the wildcard filter, read every ACL chunk by
// chunk, make one modification per object, and free the context (fold into the tree file).
// Prints the time per object of each step and the peak memory; the times should stay flat.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "directory/client/client_session.h"
#include "directory/nwds.h"

namespace larkspur {
namespace {

// Users fill departments in blocks of this size: 10,000 users make ten departments, while 2,500
// make three, the last holding 500.
constexpr int kUsersPerContainer = 1000;

// mkdtemp fills in the X's in place, so the pattern has to be a writable array. The stream closes
// when the function returns, so the tree is complete on disk before the caller opens it. The
// caller also has to delete the file and its directory.
std::string WriteTree(int users) {
  char pattern[] = "/tmp/larkspur-client-bench-XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string path = dir + "/tree.ldif";
  std::ofstream out(path);
  out << "version: 1\n\ndn: o=Bench\nobjectClass: Organization\no: Bench\n\n"
      << "dn: cn=Admin,o=Bench\nobjectClass: User\ncn: Admin\n\n";
  for (int dept = 0; dept * kUsersPerContainer < users; ++dept) {
    std::string ou = "ou=Dept" + std::to_string(dept) + ",o=Bench";
    out << "dn: " << ou << "\nobjectClass: Organizational Unit\nou: Dept" << dept << "\n\n";
    for (int i = 0; i < kUsersPerContainer && dept * kUsersPerContainer + i < users; ++i) {
      // Numbering restarts in each department, so only the ou part keeps equal names such as User0
      // apart. The modulo makes the last user of a full department, User999, name User0 in its
      // fifth value.
      out << "dn: cn=User" << i << "," << ou << "\nobjectClass: User\ncn: User" << i << "\n"
          << "ACL: 2#entry#cn=User" << i << "," << ou << "#Full Name\n"
          << "ACL: 6#entry#cn=User" << i << "," << ou << "#Login Script\n"
          << "ACL: 31#subtree#cn=Admin,o=Bench#[Entry Rights]\n"
          << "ACL: 1#subtree#[Public]#[Entry Rights]\n"
          << "ACL: 3#subtree#cn=User" << (i + 1) % kUsersPerContainer << "," << ou
          << "#Telephone Number\n\n";
    }
  }
  return path;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void Fail(const char* step, int ccode) {
  std::fprintf(stderr, "%s failed: %d\n", step, ccode);
  std::exit(1);
}

// Returns the containers and Admin as well as the users, since the filter accepts an object that
// has any one of the three naming attributes. The later steps work through this list.
std::vector<std::string> SearchAll(NWDSContextHandle context) {
  Buf_T* filter = nullptr;
  Buf_T* result = nullptr;
  NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &filter);
  NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &result);
  NWDSInitBuf(context, DSV_SEARCH_FILTER, filter);
  Filter_Cursor_T* cursor = nullptr;
  NWDSAllocFilter(&cursor);
  const char* attributes[] = {"CN", "OU", "O"};
  // The tokens come out as CN = * OR OU = * OR O = *, with no OR after the last term, and FTOK_END
  // closes the expression.
  for (int i = 0; i < 3; ++i) {
    NWDSAddFilterToken(cursor, FTOK_ANAME, attributes[i], SYN_CLASS_NAME);
    NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0);
    NWDSAddFilterToken(cursor, FTOK_AVAL, "*", SYN_CLASS_NAME);
    if (i < 2) NWDSAddFilterToken(cursor, FTOK_OR, nullptr, 0);
  }
  NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0);
  NWDSCCODE ccode = NWDSPutFilter(context, filter, cursor, nullptr);
  if (ccode != SUCCESSFUL) Fail("NWDSPutFilter", ccode);
  std::vector<std::string> names;
  // The handle starts at -1 to begin a new search, and it is -1 again once the last chunk has been
  // delivered, hence the test at the bottom of the loop.
  std::int32_t handle = -1;
  do {
    ccode = NWDSSearch(context, "", DS_SEARCH_SUBTREE, 0, filter, DS_ATTRIBUTE_VALUES, 0, nullptr,
                       &handle, 0, nullptr, result);
    if (ccode != SUCCESSFUL) Fail("NWDSSearch", ccode);
    std::uint32_t count = 0;
    NWDSGetObjectCount(context, result, &count);
    for (std::uint32_t i = 0; i < count; ++i) {
      char name[MAX_DN_CHARS + 1];
      Object_Info_T info;
      std::uint32_t attrCount = 0;
      // Each call takes the next object from the buffer. No attributes were requested, so there is
      // nothing to read past between two names.
      ccode = NWDSGetObjectName(context, result, name, &attrCount, &info);
      if (ccode != SUCCESSFUL) Fail("NWDSGetObjectName", ccode);
      names.push_back(name);
    }
  } while (handle != -1);
  NWDSFreeBuf(filter);
  NWDSFreeBuf(result);
  return names;
}

// The request buffer names just the ACL attribute and is filled once, then serves every object.
// Returns the number of values read, not of objects.
std::size_t ReadEveryAcl(NWDSContextHandle context, const std::vector<std::string>& names) {
  Buf_T* wanted = nullptr;
  Buf_T* out = nullptr;
  NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &wanted);
  NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &out);
  NWDSInitBuf(context, DSV_READ, wanted);
  NWDSPutAttrName(context, wanted, "ACL");
  std::size_t values = 0;
  std::vector<char> storage;
  for (const std::string& name : names) {
    std::int32_t handle = -1;
    do {
      NWDSCCODE ccode = NWDSRead(context, name.c_str(), DS_ATTRIBUTE_VALUES, 0, wanted, &handle,
                                 out);
      // Expected for the organization, Admin and the departments, which are written without ACL
      // values. The break leaves only the chunk loop, and the next object follows.
      if (ccode == ERR_NO_SUCH_ATTRIBUTE) break;
      if (ccode != SUCCESSFUL) Fail("NWDSRead", ccode);
      std::uint32_t attrCount = 0;
      NWDSGetAttrCount(context, out, &attrCount);
      char attrName[MAX_SCHEMA_NAME_CHARS + 1];
      std::uint32_t valCount = 0;
      std::uint32_t syntax = 0;
      NWDSGetAttrName(context, out, attrName, &valCount, &syntax);
      for (std::uint32_t i = 0; i < valCount; ++i) {
        std::uint32_t size = 0;
        // The size must be asked before the value is taken, because the value is written into
        // storage of that size. The vector keeps its capacity when it shrinks, so it allocates
        // only for a value larger than those before.
        NWDSComputeAttrValSize(context, out, syntax, &size);
        storage.resize(size);
        ccode = NWDSGetAttrVal(context, out, syntax, storage.data());
        if (ccode != SUCCESSFUL) Fail("NWDSGetAttrVal", ccode);
        ++values;
      }
    } while (handle != -1);
  }
  NWDSFreeBuf(wanted);
  NWDSFreeBuf(out);
  return values;
}

// Adds the same value to every object. No generated ACL value names Title, so none of these
// additions meets a duplicate.
void ModifyEach(NWDSContextHandle context, const std::vector<std::string>& names) {
  Buf_T* change = nullptr;
  NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &change);
  Object_ACL_T value{const_cast<char*>("Title"), const_cast<char*>(".Admin.Bench"), 3};
  for (const std::string& name : names) {
    // Starting the buffer afresh keeps the previous object's change out of this one. The change
    // record must come before the value that belongs to it.
    NWDSInitBuf(context, DSV_MODIFY_ENTRY, change);
    NWDSPutChange(context, change, DS_ADD_VALUE, "ACL");
    NWDSPutAttrVal(context, change, SYN_OBJECT_ACL, &value);
    NWDSCCODE ccode = NWDSModifyObject(context, name.c_str(), nullptr, 0, change);
    if (ccode != SUCCESSFUL) Fail("NWDSModifyObject", ccode);
  }
  NWDSFreeBuf(change);
}

void Run(int users) {
  std::string path = WriteTree(users);
  // Both variables are set before NWCallsInit, and overwriting is on so that a second size
  // replaces the path of the first. Generating the tree stays outside the timing.
  setenv("LARKSPUR_DIRECTORY", path.c_str(), 1);
  setenv("LARKSPUR_CONTEXT", "Bench", 1);
  auto start = std::chrono::steady_clock::now();
  if (NWCallsInit(nullptr, nullptr) != SUCCESSFUL) Fail("NWCallsInit", -1);
  NWDSContextHandle context = NWDSCreateContext();
  double open = Seconds(start);
  std::uint32_t flags = DCV_TYPELESS_NAMES;
  // Set before the search, so that names are returned and later passed back under the same flags.
  NWDSSetContext(context, DCK_FLAGS, &flags);

  start = std::chrono::steady_clock::now();
  std::vector<std::string> names = SearchAll(context);
  double search = Seconds(start);
  start = std::chrono::steady_clock::now();
  std::size_t values = ReadEveryAcl(context, names);
  double read = Seconds(start);
  start = std::chrono::steady_clock::now();
  ModifyEach(context, names);
  double modify = Seconds(start);
  start = std::chrono::steady_clock::now();
  NWDSCCODE ccode = NWDSFreeContext(context);
  if (ccode != SUCCESSFUL) Fail("NWDSFreeContext", ccode);
  double fold = Seconds(start);
  EndClient();

  // Divides by the objects found, not the users asked for: the tree for 10,000 users has 10,012
  // entries, counting the organization, Admin and ten departments. A step of 0.5 s over 10,000
  // objects would print as 50 us.
  double n = static_cast<double>(names.size());
  std::printf("%7zu objects, %7zu ACL values: open %6.2f us  search %6.2f us  read %6.2f us  "
              "modify %7.2f us  fold %6.2f us per object\n",
              names.size(), values, open / n * 1e6, search / n * 1e6, read / n * 1e6,
              modify / n * 1e6, fold / n * 1e6);
  // The files go first because rmdir removes only an empty directory.
  std::remove(path.c_str());
  std::remove((path + ".journal").c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}

}  // namespace
}  // namespace larkspur

int main(int argc, char** argv) {
  std::vector<int> sizes = {10000, 100000};
  // One argument replaces both default sizes, and further arguments are ignored.
  if (argc > 1) sizes = {std::atoi(argv[1])};
  for (int users : sizes) larkspur::Run(users);
  // The kernel keeps the highest value over the life of the process, so this one figure covers all
  // the sizes together.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld KiB\n", usage.ru_maxrss);
  return 0;
}
