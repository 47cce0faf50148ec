#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "directory/nds_name.h"
#include "directory/nwds_codes.h"
#include "directory/tree_store.h"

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

/// The modification request read last in a context: its bytes, the name context it was read
/// in and the code reading gave. Reading a request depends only on its bytes and the context's
/// name, so a request of the same bytes in the same name context (the same change object after
/// object) reads to the same changes, which the context's room still holds.
class ReadRequest {
 public:
  /// Returns true when the request bytes were read last, in a context of the same name, and
  /// their changes are still held; *ccode is then the code reading gave.
  bool Holds(const std::uint8_t* bytes, std::size_t length, const NdsContext& context,
             NWDSCCODE* ccode) const;
  /// Notes that the request bytes were read in context, to ccode.
  void Keep(const std::uint8_t* bytes, std::size_t length, const NdsContext& context,
            NWDSCCODE ccode);
  /// Forgets the request, as when its changes are read over.
  void Forget() { held_ = false; }

 private:
  bool held_ = false;
  std::vector<std::uint8_t> bytes_;
  NdsContext context_;
  NWDSCCODE ccode_ = SUCCESSFUL;
};

}  // namespace larkspur
