#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "directory/nwds_codes.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_store.h"

namespace larkspur {

/// Reads the subject of a change's ACL value (UTF-8) in a context: the full name it means, or
/// the bracketed subject it stands for ("[Root]" for the root itself). Reading depends only on
/// the text and the context's name, never on the tree, so the last few subjects read are kept
/// (a replacement names the old trustee and the new one, object after object) and read again
/// only when the text or the context's name differ; the tree is asked about them by every change.
class ChangeSubjects {
 public:
  /// Gives the subject text names in context. Returns 0 or the name's fault.
  NWDSCCODE Read(std::string_view text, const NdsContext& context, DirName* subject,
                 std::string* special);

 private:
  struct Held {
    bool used = false;
    std::string text;
    NdsContext context;
    NWDSCCODE code = SUCCESSFUL;
    DirName subject;
    std::string special;
  };
  std::array<Held, 4> held_;
  std::size_t next_ = 0;  // the place the next new subject takes
};

}  // namespace larkspur
