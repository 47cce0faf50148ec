#pragma once

#include <cstdio>
#include <fstream>
#include <string>

// The server LDIF of the benchmarks' tree: Admin, and the users in one container, each with
// five ACL values of its own.
inline void WriteServerBenchTree(const std::string& path, int users) {
  std::ofstream out(path);
  out << "dn: o=Bench\nobjectClass: organization\no: Bench\n\n"
      << "dn: cn=Admin,o=Bench\nobjectClass: inetOrgPerson\ncn: Admin\nsn: Admin\n\n"
      << "dn: ou=Users,o=Bench\nobjectClass: organizationalUnit\nou: Users\n\n";
  const char* attributes[] = {"Full Name", "Title", "Description", "Login Script", "Member"};
  for (int i = 0; i < users; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "U%07d", i);
    out << "dn: cn=" << name << ",ou=Users,o=Bench\nobjectClass: inetOrgPerson\n"
        << "objectClass: larkspurAclHolder\ncn: " << name << "\nsn: " << name << "\n";
    for (int k = 0; k < 5; ++k) {
      out << "ACL: " << (k + 1) << "#entry#cn=" << name << ",ou=Users,o=Bench#" << attributes[k]
          << "\n";
    }
    out << "\n";
  }
}
