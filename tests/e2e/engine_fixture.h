#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "directory/file/ldif_store.h"
#include "directory/rules/acl_value_text.h"
#include "directory/rules/dn_text.h"
#include "directory/rules/nds_name.h"
#include "directory/rules/tree_store.h"
#include "support/run_larkspur.h"
#include "support/server_ldif.h"
#include "support/shared_server.h"

namespace larkspur::testing {

/// The screen's first lines on every run: the banner and its empty line.
inline const std::string kBanner =
    "\nLarkspur Version MT-1.10\n(View/Set/Clear NDS Object/Attribute Rights)\n\n";

/// Skips, in the server pass, a case of the tree file's own machinery (journal, lock, fold,
/// permissions) that a directory server does not have.
#define LARKSPUR_FILE_ONLY()                                  \
  if (RunsOnServer()) {                                       \
    GTEST_SKIP() << "a case of the tree file's own machinery"; \
  }

/// A tree in a tree file in a scratch folder, or on the private directory server when the
/// suite runs there, and runs of the program on it from that folder.
class EngineTree {
 public:
  explicit EngineTree(const std::string& ldif) {
    if (!RunsOnServer()) {
      dir_.Write("tree.ldif", ldif);
      return;
    }
    std::string error;
    server_ = SharedServer(&error);
    if (server_ == nullptr || !server_->Wipe(&error) || !server_->Load(ldif, &error)) {
      ADD_FAILURE() << "the test server: " << error;
      server_ = nullptr;
    }
    for (std::size_t at = 0; (at = ldif.find("dn: ", at)) != std::string::npos; at += 4) {
      if (at != 0 && ldif[at - 1] != '\n') continue;
      const std::string dn = ldif.substr(at + 4, ldif.find('\n', at) - at - 4);
      if (dn.find(',') == std::string::npos) tops_.push_back(dn);
    }
  }
  /// As above, the tree on a server of its own whose naming contexts are suffixes when the
  /// suite runs there (an export that starts at its suffix, with nothing above it).
  EngineTree(const std::string& ldif, const std::vector<std::string>& suffixes) {
    if (!RunsOnServer()) {
      dir_.Write("tree.ldif", ldif);
      return;
    }
    // Loaded before the start (slapadd, ldif2db), as an administrator loads an export: operational
    // attributes (entryUUID, entryCSN, ...) and all.
    own_ = std::make_unique<PrivateServer>();
    ServerOptions options;
    options.suffixes = suffixes;
    std::string server = ServerLdif(ldif);
    // 389 has no entryCSN, so an export made for it leaves slapd's change stamps out.
    for (std::size_t at; own_->Kind() == ServerKind::Ds389 &&
                         (at = server.find("\nentryCSN: ")) != std::string::npos;) {
      server.erase(at + 1, server.find('\n', at + 1) - at);
    }
    dir_.Write("server.ldif", server);
    options.loadFiles = {dir_.File("server.ldif")};
    std::string error;
    if (!own_->Start(options, &error)) {
      ADD_FAILURE() << "the test's server: " << error;
      return;
    }
    server_ = own_.get();
    tops_ = suffixes;
  }

  /// Runs larkspur with args and input piped; context is the workstation's name context.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                const std::string& context = "") const {
    return RunLarkspur(args, input, dir_.path(), Env(context));
  }
  /// The environment of a run on this tree, with the workstation's name context when given.
  std::map<std::string, std::string> Env(const std::string& context) const {
    std::map<std::string, std::string> env{
        {"LARKSPUR_DIRECTORY", server_ != nullptr ? server_->LdapiUrl() : TreePath()}};
    if (!context.empty()) env["LARKSPUR_CONTEXT"] = context;
    return env;
  }
  std::string TreePath() const { return dir_.File("tree.ldif"); }
  /// The tree file's text, or the server's entries below the tree's tops.
  std::string Tree() const {
    if (!RunsOnServer()) return dir_.Read("tree.ldif");
    std::string entries;
    for (const std::string& top : tops_) entries += server_->Entries(top);
    return entries;
  }
  std::string Report() const { return dir_.Read("LARKSPUR.RPT"); }
  const ScratchDir& Dir() const { return dir_; }

  /// Returns the ACL of the object (typed NDS name, "CN=Bob.OU=Sales.O=Acme") as lines of
  /// "privileges subject attribute", or what went wrong.
  std::string Acl(const std::string& name) const {
    if (RunsOnServer()) return ServerAcl(name);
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

  /// Reads a full name as the client reads it (typed or typeless, escapes and joined values).
  static DirName Name(const std::string& text) {
    NdsName parsed;
    DirName name;
    std::string special;
    if (ParseNdsName(text, &parsed) != 0 ||
        ResolveNdsName(parsed, NdsContext{}, &name, &special) != 0) {
      name.clear();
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
  // The ACL as ldapsearch reads it back from the server, in the same lines.
  std::string ServerAcl(const std::string& name) const {
    if (server_ == nullptr) return "no server";
    std::string dn;
    if (!NameToDnText(Name(name), &dn)) return "no such object";
    if (server_->Entries(dn).empty()) return "no such object";
    std::string lines;
    for (const std::string& text : server_->AclValues(dn)) {
      StoredAclValue v;
      if (!ParseStoredAclValue(text, &v)) return "bad value " + text;
      lines += std::to_string(v.privileges) + " " +
               (v.specialSubject.empty() ? Text(v.subject) : v.specialSubject) + " " +
               v.protectedAttrName + "\n";
    }
    return lines;
  }

  ScratchDir dir_;
  std::unique_ptr<PrivateServer> own_;  // a server of the tree's own, when it needs one
  PrivateServer* server_ = nullptr;  // the server holding the tree, when the suite runs there
  std::vector<std::string> tops_;  // the DNs of the tree's entries right below [Root]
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
