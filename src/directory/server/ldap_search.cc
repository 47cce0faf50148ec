#include "directory/server/ldap_store.h"

#include <ldap.h>

#include <functional>
#include <unordered_set>
#include <utility>

#include "directory/rules/dn_text.h"
#include "directory/rules/tree_compare.h"
#include "directory/server/ldap_filter.h"

namespace larkspur {
namespace {

// Entries a page of a search brings at most.
constexpr int kPageSize = 500;

// One step of a search: a container above the naming contexts, shown when it matches, or a
// search on the server.
struct SearchStep {
  DirName container;   // the container shown, when base is empty
  std::string base;    // the server search's base DN
  int scope = 0;       // its LDAP scope
  bool subject = false;  // the base itself is what was searched below: missing means gone
};

// True when a container above the naming contexts matches one of the comparisons.
bool ContainerMatches(const DirName& name, const std::vector<ValueMatch>& matches) {
  if (matches.empty()) return true;
  for (const ValueMatch& m : matches) {
    const int type = NdsNamingType(m.attribute);
    const bool sameType = type >= 0 ? ComparesNamingValue(type, HeldNamingType(name.front().type))
                                    : EqualsNoCase(name.front().type, m.attribute);
    if (sameType && MatchesPattern(m.pattern, name.front().value)) {
      return true;
    }
  }
  return false;
}

// The results of a search on a server, one page held at a time.
class LdapSearchCursor final : public SearchCursor {
 public:
  LdapSearchCursor(LdapStore* store, std::vector<SearchStep> steps, std::string filter,
                   std::vector<ValueMatch> matches)
      : store_(store),
        steps_(std::move(steps)),
        filter_(std::move(filter)),
        matches_(std::move(matches)) {}
  ~LdapSearchCursor() override { ber_memfree(cookie_.bv_val); }

  NWDSCCODE Next(FoundEntry* entry, bool* done) override {
    *done = false;
    for (;;) {
      if (pageNext_ < page_.size()) {
        *entry = std::move(page_[pageNext_++]);
        return SUCCESSFUL;
      }
      page_.clear();
      pageNext_ = 0;
      if (step_ == steps_.size()) {
        *done = true;
        return SUCCESSFUL;
      }
      const SearchStep& step = steps_[step_];
      if (step.base.empty()) {
        ++step_;
        if (!ContainerMatches(step.container, matches_)) continue;
        entry->name = step.container;
        entry->baseClass = "Top";
        return SUCCESSFUL;
      }
      const NWDSCCODE ccode = FetchPage(step);
      if (ccode != SUCCESSFUL) return ccode;
    }
  }

 private:
  NWDSCCODE FetchPage(const SearchStep& step) {
    LDAPControl* paging = nullptr;
    if (store_->Pages() && store_->Handle() != nullptr &&
        ldap_create_page_control(store_->Handle(), kPageSize, &cookie_, 0, &paging) !=
            LDAP_SUCCESS) {
      return ERR_NOT_ENOUGH_MEMORY;
    }
    LDAPControl* controls[] = {paging, nullptr};
    LDAPMessage* result = nullptr;
    // A search in the middle of its pages cannot go on over a new connection.
    const bool firstPage = cookie_.bv_len == 0;
    int rc = store_->SearchServer(step.base, step.scope, filter_, store_->Attributes().List(),
                                  paging != nullptr ? controls : nullptr, 0, firstPage, &result);
    if (paging != nullptr) ldap_control_free(paging);
    if (rc == LDAP_SUCCESS) {
      store_->ReadResult(result, [&](const LdapEntry& e) {
        const std::size_t key = std::hash<std::string>()(EntryKey(e.name));
        if (!seen_.insert(key).second) return;
        page_.push_back(FoundEntry{e.name, e.baseClass});
        store_->KeepEntry(e);
      });
      rc = NextCookie(result);
    }
    ldap_msgfree(result);
    if (rc == LDAP_SUCCESS) store_->LearnChildren(page_);
    if (rc == LDAP_NO_SUCH_OBJECT && !step.subject) {
      // A naming context the server lists but holds no entry for has nothing to show.
      rc = LDAP_SUCCESS;
      ber_memfree(cookie_.bv_val);
      cookie_ = berval{0, nullptr};
    }
    if (rc != LDAP_SUCCESS) return CodeOfLdapResult(rc, false);
    if (cookie_.bv_len == 0) ++step_;
    return SUCCESSFUL;
  }

  // Takes the cookie of the next page from a result; an empty one ends the step.
  int NextCookie(LDAPMessage* result) {
    int code = LDAP_SUCCESS;
    LDAPControl** controls = nullptr;
    int rc = ldap_parse_result(store_->Handle(), result, &code, nullptr, nullptr, nullptr,
                               &controls, 0);
    ber_memfree(cookie_.bv_val);
    cookie_ = berval{0, nullptr};
    if (rc == LDAP_SUCCESS) rc = code;
    LDAPControl* response =
        controls == nullptr ? nullptr : ldap_control_find(kPagedResultsOid, controls, nullptr);
    if (rc == LDAP_SUCCESS && response != nullptr) {
      ber_int_t estimate = 0;
      rc = ldap_parse_pageresponse_control(store_->Handle(), response, &estimate, &cookie_);
    }
    ldap_controls_free(controls);
    return rc;
  }

  static constexpr const char* kPagedResultsOid = LDAP_CONTROL_PAGEDRESULTS;

  LdapStore* store_;
  std::vector<SearchStep> steps_;
  std::string filter_;
  std::vector<ValueMatch> matches_;
  std::size_t step_ = 0;
  berval cookie_{0, nullptr};
  std::vector<FoundEntry> page_;
  std::size_t pageNext_ = 0;
  std::unordered_set<std::size_t> seen_;  // objects already given, so none comes twice
};

// Adds the steps of a subtree search below a container above the naming contexts.
void AddSubtreeSteps(const LdapStore& store, const DirName& container,
                     std::vector<SearchStep>* steps) {
  for (const DirName& child : store.ChildrenAbove(container)) {
    if (store.IsAboveContexts(child)) {
      steps->push_back(SearchStep{child, {}, 0, false});
      AddSubtreeSteps(store, child, steps);
    } else {
      steps->push_back(SearchStep{{}, DnOf(child), LDAP_SCOPE_SUBTREE, false});
    }
  }
}

}  // namespace

NWDSCCODE LdapStore::Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                            std::unique_ptr<SearchCursor>* cursor) {
  DirName baseName;
  bool above = true;
  std::string baseDn;
  if (base != kRootEntry) {
    const LdapEntry* entry = entries_.Find(base);
    if (entry == nullptr) return ERR_NO_SUCH_ENTRY;
    baseName = entry->name;
    baseDn = entry->dn;
    above = entry->container;
  }
  std::vector<SearchStep> steps;
  if (!above) {
    const int ldapScope = scope == SearchScope::Base           ? LDAP_SCOPE_BASE
                          : scope == SearchScope::Subordinates ? LDAP_SCOPE_ONELEVEL
                                                               : LDAP_SCOPE_SUBTREE;
    steps.push_back(SearchStep{{}, baseDn, ldapScope, true});
  } else {
    switch (scope) {
      case SearchScope::Base:
        if (!baseName.empty()) steps.push_back(SearchStep{baseName, {}, 0, false});
        break;
      case SearchScope::Subordinates:
        for (const DirName& child : ChildrenAbove(baseName)) {
          steps.push_back(IsAboveContexts(child)
                              ? SearchStep{child, {}, 0, false}
                              : SearchStep{{}, DnOf(child), LDAP_SCOPE_BASE, false});
        }
        break;
      case SearchScope::Subtree:
        if (!baseName.empty()) steps.push_back(SearchStep{baseName, {}, 0, false});
        AddSubtreeSteps(*this, baseName, &steps);
        break;
    }
  }
  *cursor = std::make_unique<LdapSearchCursor>(this, std::move(steps), SearchFilterText(matches),
                                               matches);
  return SUCCESSFUL;
}

}  // namespace larkspur
