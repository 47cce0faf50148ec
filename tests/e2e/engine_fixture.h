#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "directory/tree_store.h"
#include "support/run_larkspur.h"

namespace larkspur::testing {

/// The screen's first lines on every run: the banner and its empty line.
inline const std::string kBanner =
    "\nLarkspur Version MT-1.10\n(View/Set/Clear NDS Object/Attribute Rights)\n\n";

/// A tree file in a scratch folder, and runs of the program on it from that folder.
class EngineTree {
 public:
  explicit EngineTree(const std::string& ldif) { dir_.Write("tree.ldif", ldif); }

  /// Runs larkspur with args and input piped; context is the workstation's name context.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& context = "") const {
    return RunLarkspur(args, input, dir_.path(), Env(context));
  }
  /// The environment of a run on this tree, with the workstation's name context when given.
  std::map<std::string, std::string> Env(const std::string& context) const {
    std::map<std::string, std::string> env{{"LARKSPUR_DIRECTORY", TreePath()}};
    if (!context.empty()) env["LARKSPUR_CONTEXT"] = context;
    return env;
  }
  std::string TreePath() const { return dir_.File("tree.ldif"); }
  std::string Tree() const { return dir_.Read("tree.ldif"); }
  std::string Report() const { return dir_.Read("LARKSPUR.RPT"); }
  const ScratchDir& Dir() const { return dir_; }

  /// Returns the ACL of the object (typed NDS name, "CN=Bob.OU=Sales.O=Acme") as lines of
  /// "privileges subject attribute", or what went wrong.
  std::string Acl(const std::string& name) const {
    std::string error;
    std::unique_ptr<TreeStore> store = OpenLdifStore(TreePath(), &error);
    if (store == nullptr) return "tree does not open: " + error;
    EntryId id = 0;
    if (store->LookUp(Name(name), &id) != 0) return "no such object";
    std::vector<StoredAclValue> values;
    if (store->ReadAcl(id, &values) != 0) return "";
    std::string lines;
    for (const StoredAclValue& v : values) {
      lines += std::to_string(v.privileges) + " " +
               (v.specialSubject.empty() ? Text(v.subject) : v.specialSubject) + " " +
               v.protectedAttrName + "\n";
    }
    return lines;
  }

  static DirName Name(const std::string& text) {
    DirName name;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t dot = text.find('.', start);
      if (dot == std::string::npos) dot = text.size();
      const std::string part = text.substr(start, dot - start);
      const std::size_t eq = part.find('=');
      name.push_back(eq == std::string::npos
                         ? NameComponent{"", part}
                         : NameComponent{part.substr(0, eq), part.substr(eq + 1)});
      start = dot + 1;
    }
    return name;
  }

  static std::string Text(const DirName& name) {
    std::string text;
    for (const NameComponent& c : name) {
      if (!text.empty()) text += '.';
      text += (c.type.empty() ? "" : c.type + "=") + c.value;
    }
    return text;
  }

 private:
  ScratchDir dir_;
};

/// An LDIF entry: dn, its object class, and its ACL values ("3#entry#cn=Bob,o=Acme#Full Name").
inline std::string Entry(const std::string& dn, const std::string& objectClass,
                         const std::vector<std::string>& acl = {}) {
  std::string text = "dn: " + dn + "\nobjectClass: " + objectClass + "\n";
  for (const std::string& value : acl) text += "ACL: " + value + "\n";
  return text + "\n";
}

/// The report with its date and time replaced by "<date>" and "<time>".
inline std::string WithoutClock(std::string report) {
  const std::string lead = "generated on ";
  for (std::size_t at = report.find(lead); at != std::string::npos;
       at = report.find(lead, at + 1)) {
    const std::size_t end = report.find(".\n", at);
    if (end == std::string::npos) break;
    report.replace(at + lead.size(), end - at - lead.size(), "<date> at <time>");
  }
  return report;
}

/// The view-mode header of one object, with its column titles and rule.
inline std::string ViewHeader(const std::string& heading) {
  return "\n\n     " + heading + "\n\n" +
         "Attribute Name(s)                    Rights   Trustee Name\n" + std::string(58, '-') +
         "\n";
}

/// The text right-aligned in width columns, as the context line shows it.
inline std::string RightAligned(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

/// Returns how often piece occurs in text.
inline std::size_t CountOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace larkspur::testing
