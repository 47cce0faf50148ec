#pragma once

#include <vector>

#include "directory/rules/tree_store.h"

namespace larkspur::testing {

/// A name to look up in a store, and what the lookup must find.
struct LookUpCase {
  const char* name;   // as Name() reads it: "Bob.Sales.Acme", "cn=Bob.ou=Sales.o=Acme"
  const char* found;  // the full name found ("first|other|..." where several may win), or ""
                      // for ERR_NO_SUCH_ENTRY
};

/// Which name of "first|other|..." a lookup must find: the first (the directory's order is the
/// one the names are written in), or any of them (a server has an order of its own).
enum class Winner { First, Any };

/// Looks each case's name up in store and checks the code and the full name found. A lookup
/// that should find an entry and does not ends the checks (a fatal failure).
void ExpectLookUps(TreeStore* store, const std::vector<LookUpCase>& cases,
                   Winner winner = Winner::First);

}  // namespace larkspur::testing
