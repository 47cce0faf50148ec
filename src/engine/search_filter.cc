/*
 * Builds the directory search filter that compares oName with the naming attributes a target can
 * have. The expression is assembled token by token on a cursor and then written into filterBuf,
 * which must already be initialised for a search filter. Each step stores its code in call.ccode,
 * and the first failure is reported under its step number and ends the build with Flow::Exit.
 */
#include "engine/search_filter.h"

#include <array>
#include <cstdio>

#include "console/code_text.h"
#include "engine/engine_output.h"
#include "engine/run_settings.h"

namespace larkspur {

namespace {

// The naming attributes a target can match, and which of them a target uses: CN, OU and O for
// an ordinary target, C alone for a country.
constexpr std::array<const char*, 5> searchFilter = {"CN", "OU", "O", "C", nullptr};
// Indexed by is_country; stop is one past the last entry used. 0 gives entries 0 to 2 (CN, OU, O),
// and 1 gives entry 3 (C).
constexpr std::array<int, 2> start = {0, 3};
constexpr std::array<int, 2> stop = {3, 4};

Flow StepFailed(const char* step, NWDSCCODE ccode) {
  PrintStepFailure(step, ccode);
  return Flow::Exit;
}

// Labels a failure inside the loop with its step and attribute index: step 4 at OU reads "4(1)".
Flow IndexedStepFailed(int step, int i, NWDSCCODE ccode) {
  char label[16];
  std::snprintf(label, sizeof label, "%d(%d)", step, i);
  return StepFailed(label, ccode);
}

}  // namespace

Flow BuildSearchFilter(ModifyCall& call) {
  const NWDSContextHandle context = runSettings.context;

  call.ccode = call.Buf2.Allocate();
  if (call.ccode != 0) return StepFailed("0", call.ccode);
  call.ccode = call.filterBuf.Allocate();
  if (call.ccode != 0) return StepFailed("1", call.ccode);
  call.ccode = NWDSInitBuf(context, DSV_SEARCH_FILTER, call.filterBuf.get());
  if (call.ccode != 0) return StepFailed("2", call.ccode);

  Filter_Cursor_T* cursor = nullptr;
  call.ccode = NWDSAllocFilter(&cursor);
  if (call.ccode != 0) return StepFailed("3", call.ccode);

  // Used as an index into start and stop, so is_country must be 0 or 1.
  const int p = call.is_country;
  DebugPrintf("i, start[i], stop[i] = <%d>, <%d>, <%d>\n", p, start[p], stop[p]);
  for (int i = start[p]; i < stop[p]; ++i) {
    call.ccode = NWDSAddFilterToken(cursor, FTOK_ANAME, searchFilter[i], SYN_CLASS_NAME);
    DebugPrintf("%d. searchFilter=<%s>\n", i, searchFilter[i]);
    if (call.ccode != 0) return IndexedStepFailed(4, i, call.ccode);
    call.ccode = NWDSAddFilterToken(cursor, FTOK_EQ, nullptr, 0);
    if (call.ccode != 0) return IndexedStepFailed(5, i, call.ccode);
    call.ccode = NWDSAddFilterToken(cursor, FTOK_AVAL, call.oName, SYN_CLASS_NAME);
    if (call.ccode != 0) return IndexedStepFailed(6, i, call.ccode);
    // OR goes between comparisons, not after the last: i = 0 and 1 add one, i = 2 does not. A
    // country has a single comparison and needs none.
    if (p == 0 && i < stop[p] - 1) {
      DebugPrintf("adding OR\n");
      call.ccode = NWDSAddFilterToken(cursor, FTOK_OR, nullptr, 0);
      if (call.ccode != 0) return IndexedStepFailed(7, i, call.ccode);
    }
  }
  call.ccode = NWDSAddFilterToken(cursor, FTOK_END, nullptr, 0);
  if (call.ccode != 0) return StepFailed("8", call.ccode);

  call.ccode = NWDSPutFilter(context, call.filterBuf.get(), cursor, nullptr);
  if (call.ccode != 0) return StepFailed("9", call.ccode);
  return Flow::Next;
}

}  // namespace larkspur
