#include "directory/server/ldap_store.h"

#include <ldap.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "directory/rules/dn_text.h"
#include "directory/rules/rdn_values.h"
#include "directory/rules/tree_compare.h"
#include "directory/server/given_objects.h"
#include "directory/server/ldap_filter.h"

namespace larkspur {
namespace {

// Entries a page of a search brings at most.
constexpr int kPageSize = 500;
// Cookies of one step's pages remembered to tell, when the pages go round, whether a cookie
// came again.
constexpr std::size_t kCookiesKept = 4096;
// Entries in a search's scope that its filter does not bring, but a typeless name could reach,
// taken account of; with more, the names of the search's entries are asked of the server.
constexpr int kMostUnlisted = 4096;
constexpr const char* kEveryEntry = "(objectClass=*)";
// Pages in a row that may bring nothing new before a search is taken to go round: a server may
// send a page whose entries the bound user may not see, but not many of them in a row.
constexpr int kMostFruitlessPages = 8;

// One step of a search: a container above the naming contexts, shown when it matches, or a
// search on the server.
struct SearchStep {
  DirName container;   // the container shown, when base is empty
  std::string base;    // the server search's base DN
  int scope = 0;       // its LDAP scope
  bool subject = false;  // the base itself is what was searched below: missing means gone
  std::size_t baseSize = 0;  // the components of the base's name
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

// True when a lookup of the typeless naming value of name among its siblings asks the server
// for it by that value alone (so it finds name itself): the naming types but c, whose names are
// asked for only when they are two characters long, of a value that joins no others.
bool ReachedByOwnValue(const NameComponent& own) {
  for (std::string_view type : {"cn", "uid", "ou", "o", "l", "dc"}) {
    if (EqualsNoCase(own.type, type)) return IsOwnValueText(own.value);
  }
  return false;
}

}  // namespace

// The results of a search on a server, one page held at a time.
class LdapSearchCursor final : public SearchCursor {
 public:
  LdapSearchCursor(LdapStore* store, std::vector<SearchStep> steps, std::string filter,
                   std::vector<ValueMatch> matches)
      : store_(store),
        steps_(std::move(steps)),
        filter_(std::move(filter)),
        matches_(std::move(matches)) {
    for (SearchStep& step : steps_) {
      DirName base;
      std::string fault;
      if (!step.base.empty() && DnTextToName(step.base, &base, &fault)) step.baseSize = base.size();
    }
  }

  NWDSCCODE Next(FoundEntry* entry, bool* done) override {
    *done = false;
    for (;;) {
      if (pageNext_ < page_.size()) {
        *entry = std::move(page_[pageNext_++]);
        return FindAgain(entry);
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
        entry->id = kRootEntry;
        return FindAgain(entry);
      }
      const NWDSCCODE ccode = FetchPage(step);
      if (ccode != SUCCESSFUL) return ccode;
    }
  }

 private:
  // Gives the entry's id as the store's lookup finds it now: the page's entries were kept when
  // it came (an id still kept is the one the lookup gives), and some may have been let go
  // since. Not found, it is given without one.
  NWDSCCODE FindAgain(FoundEntry* entry) {
    if (entry->id != kRootEntry && store_->entries_.Find(entry->id) != nullptr) return SUCCESSFUL;
    if (store_->LookUp(entry->name, &entry->id) != SUCCESSFUL) entry->id = kRootEntry;
    return SUCCESSFUL;
  }

  // Notes the entries of the step's scope that could share a naming value with a sibling the
  // step gives but that its filter does not bring. Returns true when each entry the step
  // brings is known to be reached first by its typeless name when no sibling the step gave
  // before, and none noted, shares its naming value: the step brings every sibling that could,
  // as the server orders a container's children.
  bool NoteUnlisted(const SearchStep& step) {
    given_.ForgetUnlisted();
    if (step.scope == LDAP_SCOPE_BASE) return false;
    if (filter_ == kEveryEntry) return true;
    char noAttributes[] = "1.1";
    char* attributes[] = {noAttributes, nullptr};
    SearchQuestion question{step.base, step.scope, UnlistedNamesFilter(filter_), attributes,
                            nullptr, kMostUnlisted, kMostUnlisted};
    question.quiet = true;
    const int rc = store_->SearchServer(question, true, [&](LDAPMessage*, const LdapEntry& e) {
      given_.NoteUnlisted(e.name);
    });
    if (rc == LDAP_SUCCESS) return true;
    given_.ForgetUnlisted();
    return false;
  }

  NWDSCCODE FetchPage(const SearchStep& step) {
    // The siblings the page before told of were for its own entries, given by now.
    store_->pageChildren_.clear();
    store_->pageNames_.clear();
    LDAPControl* paging = nullptr;
    berval cookie{cookie_.size(), cookie_.data()};
    if (store_->pages_ && store_->Handle() != nullptr &&
        ldap_create_page_control(store_->Handle(), kPageSize, &cookie, 0, &paging) !=
            LDAP_SUCCESS) {
      return ERR_NOT_ENOUGH_MEMORY;
    }
    LDAPControl* controls[] = {paging, nullptr};
    LDAPControl** response = nullptr;
    // A search in the middle of its pages cannot go on over a new connection.
    const bool firstPage = cookie_.empty();
    const std::size_t most = paging != nullptr ? kPageSize : std::numeric_limits<std::size_t>::max();
    int rc = store_->SearchServer(
        SearchQuestion{step.base, step.scope, filter_, store_->attributes_.List(),
                       paging != nullptr ? controls : nullptr, 0, most},
        firstPage,
        [&](LDAPMessage*, LdapEntry& e) {
          const GivenObjects::Seen seen = given_.Add(e.name);
          if (seen == GivenObjects::Seen::Again) return;
          FoundEntry& found = page_.emplace_back(FoundEntry{e.name, e.baseClass});
          found.id = store_->KeepEntry(std::move(e));
          // The base's siblings lie outside the step.
          known_.push_back(seen == GivenObjects::Seen::Alone &&
                           found.name.size() > step.baseSize &&
                           ReachedByOwnValue(found.name.front()));
        },
        &response);
    if (paging != nullptr) ldap_control_free(paging);
    if (rc == LDAP_SUCCESS) rc = NextCookie(step, response);
    ldap_controls_free(response);
    if (rc == LDAP_SUCCESS) {
      // What the step's filter leaves out is asked for once the server has answered its first
      // page, which the entries of that page are checked against then.
      const bool first = !stepBegun_;
      if (first) covered_ = NoteUnlisted(step);
      stepBegun_ = true;
      for (std::size_t i = 0; i < page_.size(); ++i) {
        known_[i] = known_[i] && covered_ && !(first && given_.IsUnlisted(page_[i].name));
      }
      TellSiblings();
    }
    known_.clear();
    if (rc == LDAP_NO_SUCH_OBJECT && !step.subject) {
      // A naming context the server lists but holds no entry for has nothing to show.
      rc = LDAP_SUCCESS;
      cookie_.clear();
    }
    if (rc != LDAP_SUCCESS) return CodeOfLdapResult(rc, false);
    if (cookie_.empty()) {
      // The next step is another search, whose cookies are its own.
      ++step_;
      stepBegun_ = false;
      pastCookies_.clear();
      fruitlessPages_ = 0;
    }
    return SUCCESSFUL;
  }

  // Tells the store which children the typeless names of the page's entries reach: those the
  // search knows of at once, the others asked of the server.
  void TellSiblings() {
    std::vector<FoundEntry> ask;
    for (std::size_t i = 0; i < page_.size(); ++i) {
      if (known_[i]) {
        store_->KnowChild(page_[i].name);
      } else {
        ask.push_back(page_[i]);
      }
    }
    store_->LearnChildren(ask);
    // Below a parent that its own name without types reaches, the same name of a child the
    // page knows of reaches that child: a lookup goes down the first parent its name reaches.
    DirName parent;
    bool reached = false;
    for (std::size_t i = 0; i < page_.size(); ++i) {
      const DirName& name = page_[i].name;
      if (!known_[i] || page_[i].id == kRootEntry) continue;
      if (parent.size() + 1 != name.size() ||
          !std::equal(parent.begin(), parent.end(), name.begin() + 1)) {
        parent.assign(name.begin() + 1, name.end());
        reached = ReachesItself(parent);
      }
      if (reached) store_->KnowTypelessName(name, page_[i].id);
    }
  }

  // True when the name of an entry without types reaches that entry.
  bool ReachesItself(const DirName& name) {
    DirName typeless = name;
    for (NameComponent& component : typeless) component.type.clear();
    EntryId self = kRootEntry;
    EntryId reached = kRootEntry;
    return store_->LookUp(name, &self) == SUCCESSFUL &&
           store_->LookUp(typeless, &reached) == SUCCESSFUL && reached == self;
  }

  // Takes the cookie of the next page from a result's controls; an empty one ends the step.
  // Pages that ask for more and bring nothing new would go round for ever: the search fails.
  // A cookie that comes again is no loop by itself (389 Directory Server gives every page of a
  // search the same cookie); it names the cause when the pages bring nothing new.
  int NextCookie(const SearchStep& step, LDAPControl** controls) {
    LDAPControl* response =
        controls == nullptr ? nullptr : ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, controls, nullptr);
    std::string last = std::move(cookie_);
    cookie_.clear();
    if (response == nullptr) return LDAP_SUCCESS;
    ber_int_t estimate = 0;
    berval next{0, nullptr};
    const int rc = ldap_parse_pageresponse_control(store_->Handle(), response, &estimate, &next);
    if (rc != LDAP_SUCCESS) return rc;
    cookie_.assign(next.bv_val == nullptr ? "" : next.bv_val, next.bv_len);
    ber_memfree(next.bv_val);
    if (cookie_.empty()) return LDAP_SUCCESS;
    const bool repeats = cookie_ == last || pastCookies_.count(cookie_) != 0;
    fruitlessPages_ = page_.empty() ? fruitlessPages_ + 1 : 0;
    if (fruitlessPages_ >= kMostFruitlessPages) {
      store_->Say("the pages of a search below \"" + step.base + "\" " +
                  (repeats ? "go round (a paging cookie repeats)" : "bring nothing new") +
                  ": the search ends");
      cookie_.clear();
      return LDAP_LOOP_DETECT;
    }
    if (pastCookies_.size() < kCookiesKept) pastCookies_.insert(cookie_);
    return LDAP_SUCCESS;
  }

  LdapStore* store_;
  std::vector<SearchStep> steps_;
  std::string filter_;
  std::vector<ValueMatch> matches_;
  std::size_t step_ = 0;
  std::string cookie_;  // the server's cookie for the next page; empty before the first
  std::unordered_set<std::string> pastCookies_;  // the cookies of this step's pages so far
  int fruitlessPages_ = 0;  // pages in a row that brought nothing new
  std::vector<FoundEntry> page_;
  std::vector<bool> known_;  // for each of page_, that its typeless name reaches it first
  std::size_t pageNext_ = 0;
  bool stepBegun_ = false;  // the step's first page was asked for
  bool covered_ = false;    // the step brings every sibling a typeless name could reach
  GivenObjects given_;      // the objects already given, so none comes twice
};


NWDSCCODE LdapStore::Search(EntryId base, SearchScope scope, const std::vector<ValueMatch>& matches,
                            std::unique_ptr<SearchCursor>* cursor) {
  // The steps of a subtree search below a container above the naming contexts.
  std::function<void(const DirName&, std::vector<SearchStep>*)> addSubtreeSteps =
      [&](const DirName& container, std::vector<SearchStep>* steps) {
        for (const DirName& child : ChildrenAbove(container)) {
          if (IsAboveContexts(child)) {
            steps->push_back(SearchStep{child, {}, 0, false});
            addSubtreeSteps(child, steps);
          } else {
            steps->push_back(SearchStep{{}, DnOf(child), LDAP_SCOPE_SUBTREE, false});
          }
        }
      };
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
        addSubtreeSteps(baseName, &steps);
        break;
    }
  }
  *cursor = std::make_unique<LdapSearchCursor>(this, std::move(steps), SearchFilterText(matches),
                                               matches);
  return SUCCESSFUL;
}

}  // namespace larkspur
