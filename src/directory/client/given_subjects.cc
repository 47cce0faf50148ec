#include "directory/client/given_subjects.h"

#include "directory/client/client_names.h"
#include "directory/client/client_session.h"

namespace larkspur {

void GivenSubjects::StartRead(const ClientContext& context) {
  last_ = nullptr;
  TreeStore* store = ClientStore();
  const std::uint64_t version = store == nullptr ? 0 : store->NamesVersion();
  // The store may have read its tree anew since the read's name was looked up.
  if (store != holderStore_ || version != holderVersion_) holderKnown_ = false;
  if (store == store_ && version == version_ && context.flags == flags_ &&
      context.nameText == contextText_) {
    return;
  }
  for (Given& given : given_) given.key = 0;
  store_ = store;
  version_ = version;
  flags_ = context.flags;
  contextText_ = context.nameText;
}

void GivenSubjects::HolderNamed(const char* text, const TreeStore* store, std::uint64_t version) {
  holderKnown_ = text != nullptr && store != nullptr && version != 0;
  if (!holderKnown_) return;
  holderText_.assign(text);
  holderStore_ = store;
  holderVersion_ = version;
}

std::string_view GivenSubjects::Of(const ClientContext& context, const StoredAclValue& value) {
  if (!value.specialSubject.empty()) return value.specialSubject;
  // The search gave the entry's name back as GiveBackName gives it.
  if (value.namesHolder && holderKnown_) return holderText_;
  // Names worked out from a store whose names may change at any time are never kept.
  if (value.subjectKey != 0 && version_ != 0) {
    Given& given = given_[value.subjectKey % kPlaces];
    if (given.key != value.subjectKey) {
      GiveBackName(context, value.subject, &given.text);
      given.key = value.subjectKey;
    }
    return given.text;
  }
  if (last_ == nullptr || *last_ != value.subject) {
    GiveBackName(context, value.subject, &lastText_);
    last_ = &value.subject;
  }
  return lastText_;
}

}  // namespace larkspur
