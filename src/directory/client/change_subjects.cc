#include "directory/client/change_subjects.h"

namespace larkspur {
namespace {

NWDSCCODE ReadSubject(std::string_view text, const NdsContext& context, DirName* subject,
                      std::string* special) {
  subject->clear();
  special->clear();
  NdsName name;
  NWDSCCODE ccode = ParseNdsName(text, &name);
  if (ccode != SUCCESSFUL) return ccode;
  ccode = ResolveNdsName(name, context, subject, special);
  if (ccode != SUCCESSFUL) return ccode;
  // A trustee named from the root with a leading dot may be a bracketed one (".[Public]").
  if (name.absolute && name.components.size() == 1 && !name.components[0].typed) {
    const std::string_view bracketed = StandardBracketedName(name.components[0].value);
    if (!bracketed.empty()) {
      *special = std::string(bracketed);
      subject->clear();
    }
  }
  if (special->empty() && subject->empty()) *special = "[Root]";
  return SUCCESSFUL;
}

}  // namespace

NWDSCCODE ChangeSubjects::Read(std::string_view text, const NdsContext& context,
                               DirName* subject, std::string* special) {
  Held* found = nullptr;
  for (Held& held : held_) {
    if (held.used && held.text == text && held.context == context) {
      found = &held;
      break;
    }
  }
  if (found == nullptr) {
    found = &held_[next_];
    next_ = (next_ + 1) % held_.size();
    found->code = ReadSubject(text, context, &found->subject, &found->special);
    found->text.assign(text);
    found->context = context;
    found->used = true;
  }
  if (found->code != SUCCESSFUL) return found->code;
  *subject = found->subject;
  *special = found->special;
  return SUCCESSFUL;
}

}  // namespace larkspur
