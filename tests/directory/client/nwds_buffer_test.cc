/*
 * Checks how the client calls treat a buffer over its life: allocated, initialised, filled by a
 * search, freed, and used after that. A pointer counts as a buffer only between NWDSAllocBuf and
 * NWDSFreeBuf; outside that span the calls tried here answer ERR_INVALID_HANDLE. A live buffer
 * without results answers ERR_BAD_VERB when asked for its objects. The fixture starts a client on
 * a tree, which supplies the context and the entries the searches return.
 */
#include <gtest/gtest.h>

#include <array>

#include "directory/nwds.h"
#include "support/fake_client.h"

namespace larkspur {
namespace {

class ClientBuffers : public testing::FakeClientTest {
 protected:
  void SetUp() override {
    testing::AddAcmeTree(&tree);
    Start();
  }
};

TEST_F(ClientBuffers, AllocationAndReleaseCheckWhatTheyAreGiven) {
  Buf_T* buf = nullptr;
  EXPECT_EQ(ERR_BUFFER_ZERO_LENGTH, NWDSAllocBuf(0, &buf));
  EXPECT_EQ(nullptr, buf);
  EXPECT_EQ(ERR_NULL_POINTER, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, nullptr));
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
  EXPECT_EQ(ERR_BAD_VERB, NWDSInitBuf(context, 99, buf));
  EXPECT_EQ(ERR_BAD_CONTEXT, NWDSInitBuf(context + 50, DSV_READ, buf));
  // Both refused NWDSInitBuf calls leave the buffer valid, so it can still be freed once; the
  // second time is refused.
  EXPECT_EQ(SUCCESSFUL, NWDSFreeBuf(buf));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSFreeBuf(buf));
  EXPECT_EQ(ERR_NULL_POINTER, NWDSFreeBuf(nullptr));
}

TEST_F(ClientBuffers, EveryCallRefusesAFreedOrForeignBuffer) {
  Buf_T* freed = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &freed));
  ASSERT_EQ(SUCCESSFUL, NWDSFreeBuf(freed));
  // Zeroed memory that NWDSAllocBuf did not hand out, aligned to eight bytes because it is passed
  // on as a Buf_T pointer.
  alignas(8) std::array<char, 64> junk{};
  Buf_T* foreign = reinterpret_cast<Buf_T*>(junk.data());
  for (Buf_T* bad : {freed, foreign}) {
    std::uint32_t count = 0;
    std::int32_t handle = -1;
    char name[MAX_DN_CHARS + 1] = {};
    EXPECT_EQ(ERR_INVALID_HANDLE, NWDSInitBuf(context, DSV_READ, bad));
    EXPECT_EQ(ERR_INVALID_HANDLE, NWDSPutAttrName(context, bad, "ACL"));
    // The handle is checked ahead of the buffer's state: a live buffer without results would give
    // ERR_BAD_VERB here.
    EXPECT_EQ(ERR_INVALID_HANDLE, NWDSGetObjectCount(context, bad, &count));
    EXPECT_EQ(ERR_INVALID_HANDLE, NWDSGetObjectName(context, bad, name, nullptr, nullptr));
    EXPECT_EQ(ERR_INVALID_HANDLE, NWDSGetAttrCount(context, bad, &count));
    EXPECT_EQ(ERR_INVALID_HANDLE,
              NWDSSearch(context, "", DS_SEARCH_SUBTREE, 0, nullptr, DS_ATTRIBUTE_VALUES, 0,
                         nullptr, &handle, 0, nullptr, bad));
    EXPECT_EQ(ERR_INVALID_HANDLE,
              NWDSRead(context, ".Acme", DS_ATTRIBUTE_VALUES, 1, nullptr, &handle, bad));
    EXPECT_EQ(ERR_INVALID_HANDLE, NWDSModifyObject(context, ".Acme", nullptr, 0, bad));
  }
}

TEST_F(ClientBuffers, ABufferFreedRightAfterACallOnItIsRefused) {
  Buf_T* other = nullptr;
  Buf_T* freed = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &other));
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &freed));
  // This makes freed the buffer most recently accepted, so an answer remembered from this call
  // must not outlast the free.
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, freed));
  ASSERT_EQ(SUCCESSFUL, NWDSFreeBuf(freed));
  std::uint32_t count = 0;
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSInitBuf(context, DSV_READ, freed));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSGetAttrCount(context, freed, &count));
  // Calls on another buffer in between change nothing.
  EXPECT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, other));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSInitBuf(context, DSV_READ, freed));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSFreeBuf(freed));
  // The same for a buffer freed while another is being made.
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, other));
  ASSERT_EQ(SUCCESSFUL, NWDSFreeBuf(other));
  Buf_T* made = nullptr;
  // The next two checks need made to lie at another address than other, since one pointer could
  // not be both refused and accepted. It is twice the size of the buffer just freed.
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(2 * DEFAULT_MESSAGE_LEN, &made));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSInitBuf(context, DSV_READ, other));
  EXPECT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, made));
  EXPECT_EQ(SUCCESSFUL, NWDSFreeBuf(made));
  EXPECT_EQ(ERR_INVALID_HANDLE, NWDSFreeBuf(made));
}

TEST_F(ClientBuffers, ABufferMadeAfterOthersWereFreedHoldsNothingOfTheirs) {
  std::array<Buf_T*, 8> bufs{};
  for (Buf_T*& buf : bufs) {
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
    std::int32_t handle = -1;
    ASSERT_EQ(SUCCESSFUL, NWDSSearch(context, "[Root]", DS_SEARCH_SUBTREE, 0, nullptr,
                                     DS_ATTRIBUTE_VALUES, 0, nullptr, &handle, 0, nullptr, buf));
    // A handle other than -1 is a search with more to give, closed here because the rest is not
    // fetched.
    if (handle != -1) NWDSCloseIteration(context, handle, DSV_SEARCH);
  }
  for (Buf_T* buf : bufs) ASSERT_EQ(SUCCESSFUL, NWDSFreeBuf(buf));
  // Checked before new buffers are made, since a new one could get a freed one's address and make
  // that pointer valid again.
  for (Buf_T* freed : bufs) EXPECT_EQ(ERR_INVALID_HANDLE, NWDSFreeBuf(freed));
  for (Buf_T*& buf : bufs) {
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
    std::uint32_t count = 0;
    EXPECT_EQ(ERR_BAD_VERB, NWDSGetObjectCount(context, buf, &count));
    char name[MAX_DN_CHARS + 1] = {};
    EXPECT_EQ(ERR_BAD_VERB, NWDSGetObjectName(context, buf, name, nullptr, nullptr));
  }
  for (Buf_T* buf : bufs) EXPECT_EQ(SUCCESSFUL, NWDSFreeBuf(buf));
}

TEST_F(ClientBuffers, AnUnfilledResultBufferHoldsNothingToRead) {
  Buf_T* buf = nullptr;
  ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(DEFAULT_MESSAGE_LEN, &buf));
  std::uint32_t count = 0;
  EXPECT_EQ(ERR_BAD_VERB, NWDSGetObjectCount(context, buf, &count));
  EXPECT_EQ(ERR_BAD_VERB, NWDSGetAttrCount(context, buf, &count));
  // Initialising for DSV_READ prepares a request to be filled in, not results, so there is still
  // no object count.
  ASSERT_EQ(SUCCESSFUL, NWDSInitBuf(context, DSV_READ, buf));
  EXPECT_EQ(ERR_BAD_VERB, NWDSGetObjectCount(context, buf, &count));
  NWDSFreeBuf(buf);
}

TEST_F(ClientBuffers, SmallResultBuffersServeEveryObjectOrSayTheyAreFull) {
  struct Case {
    std::size_t size;
    NWDSCCODE ccode;
  };
  for (const Case& c : {Case{8, ERR_BUFFER_FULL}, Case{40, ERR_BUFFER_FULL},
                        Case{200, SUCCESSFUL}, Case{DEFAULT_MESSAGE_LEN, SUCCESSFUL}}) {
    SCOPED_TRACE(c.size);
    Buf_T* buf = nullptr;
    ASSERT_EQ(SUCCESSFUL, NWDSAllocBuf(c.size, &buf));
    std::int32_t handle = -1;
    std::size_t found = 0;
    NWDSCCODE ccode = SUCCESSFUL;
    // The handle starts at -1 and is passed back in to go on with the search; -1 after a
    // successful call means that was the last batch.
    do {
      ccode = NWDSSearch(context, "[Root]", DS_SEARCH_SUBTREE, 0, nullptr, DS_ATTRIBUTE_VALUES,
                         0, nullptr, &handle, 0, nullptr, buf);
      std::uint32_t count = 0;
      if (ccode == SUCCESSFUL) {
        EXPECT_EQ(SUCCESSFUL, NWDSGetObjectCount(context, buf, &count));
      }
      found += count;
    } while (ccode == SUCCESSFUL && handle != -1);
    EXPECT_EQ(c.ccode, ccode);
    // This holds after ERR_BUFFER_FULL too, so a failed search leaves nothing to close.
    EXPECT_EQ(-1, handle);
    if (ccode == SUCCESSFUL) {
      // The batches add up to the number of entries in the tree, so a small buffer may cost more
      // calls but no entries.
      EXPECT_EQ(tree.entries.size(), found);
    }
    NWDSFreeBuf(buf);
  }
}

}  // namespace
}  // namespace larkspur
