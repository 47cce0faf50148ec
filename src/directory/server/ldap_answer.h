#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "directory/server/ldap_entries.h"

typedef struct ldap LDAP;
typedef struct ldapmsg LDAPMessage;
typedef struct ldapcontrol LDAPControl;

namespace larkspur {

/// One search the store asks of a server, and the most its answer may bring.
struct SearchQuestion {
  std::string base;                  // the base DN
  int scope = 0;                     // LDAP_SCOPE_BASE, LDAP_SCOPE_ONELEVEL or LDAP_SCOPE_SUBTREE
  std::string filter;
  char** attributes = nullptr;       // null-terminated
  LDAPControl** controls = nullptr;  // the server controls sent with it
  int sizeLimit = 0;                 // the entries the server is asked to send at most; 0: all
  std::size_t mostEntries = 0;       // more entries than this end the answer with a failure
  bool asEntries = true;  // read as entries and checked against base and scope; false for the
                          // root DSE and the schema, whose messages are given as they came
  bool quiet = false;     // entries left out are not said: the answer is only looked at
};

/// How the entries of an answer are read, and where they go.
struct AnswerReader {
  std::string aclAttribute;
  std::string aclClass;
  std::function<void(LDAPMessage*, LdapEntry&)> found;  // each entry kept (it may take it)
  std::function<void(const std::string&)> leftOut;             // the cause for each left out
};

/// How an answer ended.
struct AnswerEnd {
  int rc = 0;                        // the LDAP result code
  LDAPControl** controls = nullptr;  // the result's response controls, the caller's to free
  std::string fault;  // set when the answer broke a bound: the rest of it is still on the way
};

/// Sends the search and reads its answer as it comes, one message held at a time. An entry whose
/// name the client cannot carry, or that lies outside the base and scope asked for, is left
/// out; more entries than the question allows end the answer with LDAP_SIZELIMIT_EXCEEDED and
/// a fault. The waits are bounded by the connection's guard, not here.
AnswerEnd AskServer(LDAP* ld, const SearchQuestion& question, const AnswerReader& reader);

/// The two halves of AskServer, for searches that are on their way together: sends the search
/// (*id the message id of its answer) and returns the LDAP code; reads the answer of one sent.
int SendQuestion(LDAP* ld, const SearchQuestion& question, int* id);
AnswerEnd ReadAnswer(LDAP* ld, int id, const SearchQuestion& question, const AnswerReader& reader);

/// Returns true when name lies in the scope of a search below base.
bool IsInScope(const DirName& name, const DirName& base, int scope);

}  // namespace larkspur
