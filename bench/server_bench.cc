// The run benchmark on a directory server: a private slapd (scripts/slapd.sh, mdb without its
// flush to disk on every write), or with --389 a private 389 Directory Server (scripts/ds389.sh,
// without its durable transactions), holds a generated tree of 10,000 or 100,000 users with
// five ACL values each, and whole runs of build/larkspur (standard input piped) are timed beside
// what an administrator does without it, on the same server in the same run:
//   listing  larkspur -v -s -c                  against  ldapsearch of the users and their ACL
//   grant    larkspur -s -c (one value each)    against  ldapsearch | awk | ldapmodify adding
//                                                        one value each
//   replace  larkspur -x -s -c (the value again)  against  ldapsearch of the ACLs | awk picking the
//                                                        trustee's value | ldapmodify replacing it
//   removal  larkspur -Z -s -c                  against  the same pipeline removing it
// Prints the times, the ratios, the time per object and the peak memory of each larkspur run.
// Usage: build/server_bench [--389 | --default-indexes] [--binary PATH] [users...]
//                                                                  (default 10000 100000)
//   --389              the server is 389 Directory Server; larkspur and the tools bind as its
//                      manager with the password, over the same socket
//   --default-indexes  the slapd has only the indexes of a fresh Debian slapd (objectClass, cn,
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

#include "server_bench_tree.h"

namespace {

const std::string kSource = LARKSPUR_SOURCE_DIR;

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

// The server of a run and how the program and the tools reach it as its manager.
struct Server {
  std::string script;     // scripts/slapd.sh or scripts/ds389.sh
  std::string startArgs;  // what start takes beside the folder, the suffix and the tree
  std::string larkspur;   // the environment of a larkspur run, beside LARKSPUR_DIRECTORY
  std::string bind;       // the ldap tools' bind options
};

Server ServerOf(bool ds389, const std::string& indexes) {
  if (!ds389) return {kSource + "/scripts/slapd.sh", " --nosync" + indexes, "", "-Q -Y EXTERNAL"};
  return {kSource + "/scripts/ds389.sh", " --nosync", "", ""};
}

// slapd makes the user who runs it its manager over the socket (SASL EXTERNAL); 389 only root,
// so there the program and the tools bind with the manager's password from the server's folder
// dir.
void BindAsManager(bool ds389, const std::string& dir, Server* server) {
  if (!ds389) return;
  const std::string manager = "'" + EnvValue(dir, "BIND_DN") + "'";
  const std::string password = "'" + EnvValue(dir, "PASSWORD_FILE") + "'";
  server->larkspur =
      "LARKSPUR_BIND_DN=" + manager + " LARKSPUR_BIND_PASSWORD_FILE=" + password + " ";
  server->bind = "-x -D " + manager + " -y " + password;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  std::string larkspur = LARKSPUR_BINARY;
  std::string indexes;
  bool ds389 = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--default-indexes") {
      indexes = " --default-indexes";
    } else if (arg == "--389") {
      ds389 = true;
    } else if (arg == "--binary" && i + 1 < argc) {
      larkspur = argv[++i];
    } else {
      sizes.push_back(std::atoi(argv[i]));
    }
  }
  if (ds389 && !indexes.empty()) {
    std::fprintf(stderr, "--default-indexes is slapd's: the private 389 has its indexes\n");
    return 2;
  }
  if (sizes.empty()) sizes = {10000, 100000};
  std::printf("server: %s\n", ds389 ? "389 Directory Server" : "slapd");
  std::printf("%9s %-9s %9s %9s %7s %10s %9s\n", "users", "run", "larkspur", "baseline", "ratio",
              "us/object", "peak MB");
  for (int users : sizes) {
    char folder[] = "/tmp/larkspur-server-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string dir = folder;
    WriteServerBenchTree(dir + "/tree.ldif", users);
    Server server = ServerOf(ds389, indexes);
    if (Run(server.script + " start " + dir + "/server --suffix o=Bench" + server.startArgs +
            " --load " + dir + "/tree.ldif --owner-pid " + std::to_string(getpid()) +
            " >/dev/null")
            .status != 0) {
      std::fprintf(stderr, "the server did not start\n");
      return 1;
    }
    BindAsManager(ds389, dir + "/server", &server);
    const std::string url = EnvValue(dir + "/server", "LDAPI_URL");
    const std::string env =
        "cd " + dir + " && " + server.larkspur + "LARKSPUR_DIRECTORY='" + url + "' ";
    const std::string tools = "LDAPNOINIT=1 ";
    const std::string search = tools + "ldapsearch -LLL " + server.bind + " -o ldif-wrap=no -H '" +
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
        tools + "ldapmodify " + server.bind + " -H '" + url + "' >/dev/null");
    // The replacement and the removal without the program read the users' ACL values and pick
    // the trustee's value of the attribute, as the program does.
    const std::string picked =
        "ACL | awk '/^dn: /{dn=$0} /^ACL: .*#cn=Admin,o=Bench#Title$/{print dn;"
        " print \"changetype: modify\"; print \"delete: ACL\"; print $0; ";
    const std::string modify =
        "print \"\"}' | " + tools + "ldapmodify " + server.bind + " -H '" + url + "' >/dev/null";
    const Measured replace = Run(env + larkspur +
                                 " -x -s -c -n '*.Users.Bench' -t Admin.Bench -a Telephone_Number"
                                 " -r R </dev/null >/dev/null");
    const Measured replaceBase =
        Run(search + picked + "print \"-\"; print \"add: ACL\";"
                              " print \"ACL: 1#subtree#cn=Admin,o=Bench#Title\"; " + modify);
    const Measured removal = Run(env + larkspur +
                                 " -Z -s -c -n '*.Users.Bench' -t Admin.Bench -a Telephone_Number"
                                 " </dev/null >/dev/null");
    const Measured removalBase = Run(search + picked + modify);
    // Each baseline changed every user once.
    Run(search + "ACL | grep -c '#cn=Admin,o=Bench#' >" + dir + "/left.txt");
    std::ifstream leftFile(dir + "/left.txt");
    int left = -1;
    leftFile >> left;
    if (left != 0) std::fprintf(stderr, "%d trustee values left after the removals\n", left);
    Run(server.script + " stop " + dir + "/server >/dev/null");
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
    row("replace", replace, &replaceBase);
    row("removal", removal, &removalBase);
  }
  if (ds389) {
    std::printf("389: the goals below are slapd's; set these figures beside a run on slapd.\n");
  }
  std::printf("ratio: larkspur's time over the baseline's; goals: listing at most 2.0, the grant\n"
              "and the removal at most 0.5 (the pipeline's own time over the program's at least\n"
              "2.0), the replace at most 0.67 (1.5); with only\n"
              "the default indexes the listing at most 3.0 and the grant at most 1.0; peak memory\n"
              "flat from 10,000 to 100,000 users.\n");
  return 0;
}
