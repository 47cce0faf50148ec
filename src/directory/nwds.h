#pragma once

#include <cstddef>
#include <cstdint>

#include "directory/nwds_codes.h"

namespace larkspur {

using NWDSContextHandle = std::uint32_t;

inline constexpr std::uint32_t DCK_FLAGS = 1;
inline constexpr std::uint32_t DCK_NAME_CONTEXT = 3;
inline constexpr std::uint32_t DCV_TYPELESS_NAMES = 4;
/// NWDSGetContext only, a 32-bit number: the most modifications worth having sent with
/// NWDSSendModifyObject before the first is waited for; 1 where the directory applies each one
/// at once (sending ahead gains nothing), 0 where it sets no limit of its own.
inline constexpr std::uint32_t DCK_MODIFIES_AHEAD = 100;

// Operation codes for NWDSInitBuf and NWDSCloseIteration. A search uses two of them, since its
// filter buffer is initialised separately from its attribute name buffer.
inline constexpr std::uint32_t DSV_READ = 3;
inline constexpr std::uint32_t DSV_SEARCH = 6;
inline constexpr std::uint32_t DSV_MODIFY_ENTRY = 9;
inline constexpr std::uint32_t DSV_SEARCH_FILTER = 28;

inline constexpr std::uint32_t DS_ATTRIBUTE_VALUES = 1;
inline constexpr int DS_SEARCH_ENTRY = 0;
inline constexpr int DS_SEARCH_SUBORDINATES = 1;
inline constexpr int DS_SEARCH_SUBTREE = 2;

// A filter is fed in reading order, one token a call: ANAME, EQ, AVAL for one test, then OR and
// another three for a second, and END last.
inline constexpr std::uint16_t FTOK_END = 0;
inline constexpr std::uint16_t FTOK_OR = 1;
inline constexpr std::uint16_t FTOK_AVAL = 6;
inline constexpr std::uint16_t FTOK_EQ = 7;
inline constexpr std::uint16_t FTOK_ANAME = 14;

// The syntax decides what a void pointer to a value means: an Object_ACL_T for the first, class
// name text for the second.
inline constexpr std::uint32_t SYN_OBJECT_ACL = 17;
inline constexpr std::uint32_t SYN_CLASS_NAME = 20;

inline constexpr std::uint32_t DS_ADD_VALUE = 2;
inline constexpr std::uint32_t DS_REMOVE_VALUE = 3;

inline constexpr std::size_t DEFAULT_MESSAGE_LEN = 4096;
inline constexpr int MAX_DN_CHARS = 256;            // longest name, without the terminator
inline constexpr int MAX_SCHEMA_NAME_CHARS = 32;    // longest attribute or class name

/// One value of the "ACL" attribute.
struct Object_ACL_T {
  // The texts lie outside the record, so sizeof(Object_ACL_T) is not room enough for a value read
  // back; NWDSComputeAttrValSize gives the size to allocate.
  char* protectedAttrName;
  char* subjectName;
  std::uint32_t privileges;
};
using AclValue = Object_ACL_T;

/// What NWDSReadObjectInfo and NWDSGetObjectName tell of an object.
struct Object_Info_T {
  std::uint32_t objectFlags;
  std::uint32_t subordinateCount;
  std::uint32_t modificationTime;
  char baseClass[68];
};

/// The workstation's locale as NWLlocaleconv reports it.
struct NWLocaleConv {
  int countryId;
  int codePage;
};

/// A request or result buffer of the client.
struct Buf_T;
/// A search filter expression being built.
struct Filter_Cursor_T;

// Every call returns 0 or a completion code of nwds_codes.h. Names in and out are code page 850
// texts; a name buffer filled by the client holds MAX_DN_CHARS + 1 bytes.
NWDSCCODE NWCallsInit(void* reserved1, void* reserved2);
NWLocaleConv* NWLlocaleconv(NWLocaleConv* record);
NWDSCCODE NWInitUnicodeTables(int countryCode, int codePage);
NWDSCCODE NWFreeUnicodeTables();
/// Returns a context handle, or ERR_CONTEXT_CREATION as the handle value on failure.
NWDSContextHandle NWDSCreateContext();
NWDSCCODE NWDSFreeContext(NWDSContextHandle context);
NWDSCCODE NWDSGetContext(NWDSContextHandle context, std::uint32_t key, void* value);
NWDSCCODE NWDSSetContext(NWDSContextHandle context, std::uint32_t key, const void* value);
NWDSCCODE NWDSCanonicalizeName(NWDSContextHandle context, const char* objectName, char* canonName);
NWDSCCODE NWDSAllocBuf(std::size_t size, Buf_T** buf);
NWDSCCODE NWDSInitBuf(NWDSContextHandle context, std::uint32_t operation, Buf_T* buf);
NWDSCCODE NWDSFreeBuf(Buf_T* buf);
NWDSCCODE NWDSAllocFilter(Filter_Cursor_T** cursor);
NWDSCCODE NWDSAddFilterToken(Filter_Cursor_T* cursor, std::uint16_t token, const void* value,
                             std::uint32_t syntax);
NWDSCCODE NWDSPutFilter(NWDSContextHandle context, Buf_T* buf, Filter_Cursor_T* cursor,
                        void (*freeValue)(std::uint32_t syntax, void* value));
NWDSCCODE NWDSSearch(NWDSContextHandle context, const char* baseObjectName, int scope,
                     std::uint8_t searchAliases, Buf_T* filter, std::uint32_t infoType,
                     std::uint8_t allAttrs, Buf_T* attrNames, std::int32_t* iterationHandle,
                     std::int32_t countObjectsToSearch, std::int32_t* countObjectsSearched,
                     Buf_T* objectInfo);
NWDSCCODE NWDSGetObjectCount(NWDSContextHandle context, Buf_T* buf, std::uint32_t* objectCount);
NWDSCCODE NWDSGetObjectName(NWDSContextHandle context, Buf_T* buf, char* objectName,
                            std::uint32_t* attrCount, Object_Info_T* objectInfo);
NWDSCCODE NWDSReadObjectInfo(NWDSContextHandle context, const char* object,
                             char* distinguishedName, Object_Info_T* objectInfo);
NWDSCCODE NWDSPutAttrName(NWDSContextHandle context, Buf_T* buf, const char* attrName);
NWDSCCODE NWDSRead(NWDSContextHandle context, const char* object, std::uint32_t infoType,
                   std::uint8_t allAttrs, Buf_T* attrNames, std::int32_t* iterationHandle,
                   Buf_T* objectInfo);
NWDSCCODE NWDSGetAttrCount(NWDSContextHandle context, Buf_T* buf, std::uint32_t* attrCount);
NWDSCCODE NWDSGetAttrName(NWDSContextHandle context, Buf_T* buf, char* attrName,
                          std::uint32_t* attrValCount, std::uint32_t* syntaxID);
NWDSCCODE NWDSComputeAttrValSize(NWDSContextHandle context, Buf_T* buf, std::uint32_t syntaxID,
                                 std::uint32_t* attrValSize);
NWDSCCODE NWDSGetAttrVal(NWDSContextHandle context, Buf_T* buf, std::uint32_t syntaxID,
                         void* attrVal);
NWDSCCODE NWDSPutChange(NWDSContextHandle context, Buf_T* buf, std::uint32_t changeType,
                        const char* attrName);
NWDSCCODE NWDSPutAttrVal(NWDSContextHandle context, Buf_T* buf, std::uint32_t syntaxID,
                         const void* attrVal);
NWDSCCODE NWDSModifyObject(NWDSContextHandle context, const char* objectName,
                           std::int32_t* iterationHandle, std::uint8_t more, Buf_T* changes);
/// Sends the changes of one object as NWDSModifyObject applies them, without waiting for the
/// directory's answer, so that the directory works on it while the caller goes on; *requestHandle
/// names it for NWDSWaitModifyObject. The buffer may be reused at once. Returns a code only when
/// no modification could be named (a bad context, a null pointer, a buffer not live): every other
/// outcome, the name not found or the request not well formed too, comes from the wait.
NWDSCCODE NWDSSendModifyObject(NWDSContextHandle context, const char* objectName, Buf_T* changes,
                               std::int32_t* requestHandle);
/// Waits for the directory's answer to a modification sent with NWDSSendModifyObject and returns
/// what NWDSModifyObject would have returned for it; the handle is then forgotten. Answers are
/// taken in the order the modifications were sent: waiting for one waits for those sent before.
/// A change the directory held to be done is never reported otherwise. ERR_INVALID_HANDLE for a
/// handle not sent in that context or already waited for.
NWDSCCODE NWDSWaitModifyObject(NWDSContextHandle context, std::int32_t requestHandle);
NWDSCCODE NWDSCloseIteration(NWDSContextHandle context, std::int32_t iterationHandle,
                             std::uint32_t operation);

}  // namespace larkspur
