#include "directory/server/ldap_answer.h"

#include <ldap.h>

#include <cerrno>

#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"

namespace larkspur {
namespace {

// Reads one entry message and hands it on, or says why it is left out.
void TakeEntry(LDAP* ld, LDAPMessage* message, const SearchQuestion& question,
               const DirName& base, const AnswerReader& reader) {
  if (!question.asEntries) {
    LdapEntry none;
    reader.found(message, none);
    return;
  }
  LdapEntry entry;
  std::string cause;
  if (!ReadLdapEntry(ld, message, reader.aclAttribute, reader.aclClass, &entry, &cause)) {
    reader.leftOut(cause);
    return;
  }
  if (!IsInScope(entry.name, base, question.scope)) {
    reader.leftOut(entry.dn + ": outside the search below " + question.base);
    return;
  }
  reader.found(message, entry);
}

}  // namespace

bool IsInScope(const DirName& name, const DirName& base, int scope) {
  if (name.size() < base.size()) return false;
  // The tail of name is base, compared as SameName compares names.
  const std::size_t skip = name.size() - base.size();
  for (std::size_t i = 0; i < base.size(); ++i) {
    const NameComponent& a = name[skip + i];
    if (!EqualsNoCase(a.value, base[i].value) || !TypesMatch(a.type, base[i].type)) return false;
  }
  switch (scope) {
    case LDAP_SCOPE_BASE:
      return name.size() == base.size();
    case LDAP_SCOPE_ONELEVEL:
      return name.size() == base.size() + 1;
    default:
      return true;
  }
}

AnswerEnd AskServer(LDAP* ld, const SearchQuestion& question, const AnswerReader& reader) {
  AnswerEnd end;
  int id = 0;
  end.rc = SendQuestion(ld, question, &id);
  if (end.rc != LDAP_SUCCESS) return end;
  return ReadAnswer(ld, id, question, reader);
}

int SendQuestion(LDAP* ld, const SearchQuestion& question, int* id) {
  DirName base;
  std::string fault;
  if (question.asEntries && !DnTextToName(question.base, &base, &fault)) {
    return LDAP_INVALID_DN_SYNTAX;
  }
  return ldap_search_ext(ld, question.base.c_str(), question.scope, question.filter.c_str(),
                         question.attributes, 0, question.controls, nullptr, nullptr,
                         question.sizeLimit, id);
}

AnswerEnd ReadAnswer(LDAP* ld, int id, const SearchQuestion& question, const AnswerReader& reader) {
  AnswerEnd end;
  DirName base;
  std::string fault;
  if (question.asEntries && !DnTextToName(question.base, &base, &fault)) {
    end.rc = LDAP_INVALID_DN_SYNTAX;
    return end;
  }
  std::size_t entries = 0;
  for (;;) {
    LDAPMessage* message = nullptr;
    // No limit of its own: the guard shuts the connection when the answer takes too long.
    const int type = ldap_result(ld, id, LDAP_MSG_ONE, nullptr, &message);
    if (type <= 0) {
      const int error = errno;
      ldap_msgfree(message);
      ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &end.rc);
      if (end.rc == LDAP_SUCCESS) end.rc = LDAP_SERVER_DOWN;
      // libldap refuses a message longer than the largest the client reads before reading it.
      if (error == ERANGE) end.fault = "an answer to a search below " + question.base +
                                       " holds a message larger than the client reads";
      return end;
    }
    if (type == LDAP_RES_SEARCH_ENTRY) {
      if (++entries > question.mostEntries) {
        ldap_msgfree(message);
        end.rc = LDAP_SIZELIMIT_EXCEEDED;
        end.fault = "an answer to a search below " + question.base + " brings more than " +
                    std::to_string(question.mostEntries) + " entries";
        return end;
      }
      TakeEntry(ld, message, question, base, reader);
    } else if (type == LDAP_RES_SEARCH_RESULT) {
      int code = LDAP_SUCCESS;
      const int rc = ldap_parse_result(ld, message, &code, nullptr, nullptr, nullptr,
                                       &end.controls, 1);
      end.rc = rc == LDAP_SUCCESS ? code : rc;
      return end;
    }
    // Continuation references are not followed: a referral could lead anywhere.
    ldap_msgfree(message);
  }
}

}  // namespace larkspur
