// The run benchmark on a directory server: a private slapd (scripts/slapd.sh, mdb without its
// flush to disk on every write) holds a generated tree of 10,000 or 100,000 users with five ACL
// values each, and whole runs of build/larkspur (standard input piped) are timed beside what an
// administrator does without it, on the same server in the same run:
//   listing  larkspur -v -s -c                  against  ldapsearch of the users and their ACL
//   grant    larkspur -s -c (one value each)    against  ldapsearch | awk | ldapmodify adding
//                                                        one value each
//   removal  larkspur -Z -s -c                  (its time per object)
// Prints the times, the ratios, the time per object and the peak memory of each larkspur run.
// Usage: build/server_bench [--default-indexes] [--binary PATH] [users...]   (default 10000 100000)
//   --default-indexes  the server has only the indexes of a fresh Debian slapd (objectClass, cn,
//                      uid, member), not those the README asks for
//   --binary PATH      times that build of larkspur instead of the one beside the benchmark
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = LARKSPUR_SOURCE_DIR;

// The server LDIF of the tree: Admin, and the users in one container.
void WriteTree(const std::string& path, int users) {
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

struct Measured {
  double seconds = 0;
  long peakKb = 0;  // of the process the shell ran last, for larkspur runs
  int status = -1;
};

// Runs a shell command line (the benchmark's own, no outside input) and measures it.
Measured Run(const std::string& command) {
  Measured m;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.peakKb = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return m;
}

std::string EnvValue(const std::string& dir, const std::string& key) {
  std::ifstream in(dir + "/env");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + "='", 0) == 0) return line.substr(key.size() + 2, line.size() - key.size() - 3);
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  std::string larkspur = LARKSPUR_BINARY;
  std::string indexes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--default-indexes") {
      indexes = " --default-indexes";
    } else if (arg == "--binary" && i + 1 < argc) {
      larkspur = argv[++i];
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (sizes.empty()) sizes = {10000, 100000};
  const std::string slapd = kSource + "/scripts/slapd.sh";
  std::printf("%9s %-9s %9s %9s %7s %10s %9s\n", "users", "run", "larkspur", "baseline", "ratio",
              "us/object", "peak MB");
  for (int users : sizes) {
    char folder[] = "/tmp/larkspur-server-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    WriteTree(dir + "/tree.ldif", users);
    if (Run(slapd + " start " + dir + "/server --suffix o=Bench --nosync" + indexes + " --load " + dir +
            "/tree.ldif --owner-pid " + std::to_string(getpid()) + " >/dev/null")
            .status != 0) {
      std::fprintf(stderr, "the server did not start\n");
      return 1;
    }
    const std::string url = EnvValue(dir + "/server", "LDAPI_URL");
    const std::string env = "cd " + dir + " && LARKSPUR_DIRECTORY='" + url + "' ";
    const std::string tools = "LDAPNOINIT=1 ";
    const std::string search = tools + "ldapsearch -LLL -Q -o ldif-wrap=no -Y EXTERNAL -H '" +
                               url + "' -b ou=Users,o=Bench -s one ";

    const Measured list =
        Run(env + larkspur + " -v -s -c -n '*.Users.Bench' </dev/null >" + dir + "/list.txt");
    const Measured listBase = Run(search + "ACL >" + dir + "/search.ldif");
    const Measured grant = Run(env + larkspur +
                               " -s -c -n '*.Users.Bench' -t Admin.Bench -a Telephone_Number -r RC"
                               " </dev/null >/dev/null");
    // The same work without the program: one added value per user, found by a search.
    const Measured grantBase = Run(
        search + "1.1 | awk '/^dn: /{print $0; print \"changetype: modify\"; print \"add: ACL\";"
                 " print \"ACL: 3#subtree#cn=Admin,o=Bench#Title\"; print \"\"}' | " +
        tools + "ldapmodify -Q -Y EXTERNAL -H '" + url + "' >/dev/null");
    const Measured removal = Run(env + larkspur +
                                 " -Z -s -c -n '*.Users.Bench' -t Admin.Bench -a Telephone_Number"
                                 " </dev/null >/dev/null");
    Run(slapd + " stop " + dir + "/server >/dev/null");
    std::filesystem::remove_all(dir);

    const auto row = [&](const char* name, const Measured& m, const Measured* base) {
      std::printf("%9d %-9s %8.2fs ", users, name, m.seconds);
      if (base != nullptr) {
        std::printf("%8.2fs %7.2f ", base->seconds, m.seconds / base->seconds);
      } else {
        std::printf("%9s %7s ", "-", "-");
      }
      std::printf("%10.1f %9.1f%s\n", m.seconds * 1e6 / users, m.peakKb / 1024.0,
                  m.status == 0 ? "" : "  (failed)");
    };
    row("listing", list, &listBase);
    row("grant", grant, &grantBase);
    row("removal", removal, nullptr);
  }
  std::printf("ratio: larkspur's time over the baseline's; goals: listing at most 2.0, the grant\n"
              "at most 0.5 (the pipeline's own time over the program's at least 2.0); with only\n"
              "the default indexes the listing at most 3.0 and the grant at most 1.0; peak memory\n"
              "flat from 10,000 to 100,000 users.\n");
  return 0;
}
