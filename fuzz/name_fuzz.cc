// Feeds arbitrary names and contexts to the NDS name routines. The first line of the input is
// the name context, the rest the name. Beyond not crashing, it checks that a canonical name reads
// back as itself, that a name written relative to the context resolves to the same object
// (letters A to Z in either case, as names compare), and that the client's code page text of a
// name holds no control byte and turns back into the same name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "directory/rules/nds_name.h"
#include "directory/rules/tree_compare.h"
#include "pc/code_page.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace larkspur;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t newline = input.find('\n');
  std::string_view contextText = newline == std::string_view::npos ? "" : input.substr(0, newline);
  std::string_view nameText =
      newline == std::string_view::npos ? input : input.substr(newline + 1);

  std::string clientText;
  if (Utf8ToEscapedCp850(nameText, TextSource::Directory, &clientText)) {
    for (char c : clientText) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    Check(Cp850ToUtf8(clientText) == nameText);
  }
  for (char c : VisibleUtf8(input)) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);

  NdsContext context;
  if (ParseNameContext(contextText, &context) != SUCCESSFUL) return 0;
  NdsName name;
  if (ParseNdsName(nameText, &name) != SUCCESSFUL) return 0;

  std::string canonical;
  if (CanonicalizeNdsName(name, context, &canonical) == SUCCESSFUL) {
    NdsName again;
    Check(ParseNdsName(canonical, &again) == SUCCESSFUL);
    std::string twice;
    Check(CanonicalizeNdsName(again, NdsContext{}, &twice) == SUCCESSFUL);
    Check(twice == canonical);
  }

  DirName full;
  std::string special;
  if (ResolveNdsName(name, context, &full, &special) != SUCCESSFUL || !special.empty()) return 0;
  for (bool typeless : {true, false}) {
    std::string relative = RelativeNdsName(full, context, typeless);
    NdsName back;
    Check(ParseNdsName(relative, &back) == SUCCESSFUL);
    DirName resolved;
    std::string backSpecial;
    Check(ResolveNdsName(back, context, &resolved, &backSpecial) == SUCCESSFUL);
    Check(backSpecial.empty() && resolved.size() == full.size());
    for (std::size_t i = 0; i < full.size(); ++i) Check(EqualsNoCase(resolved[i].value, full[i].value));
  }
  return 0;
}
