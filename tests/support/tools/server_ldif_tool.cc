// Writes a tree file's LDIF as a directory server holds it (see support/server_ldif.h):
//   larkspur_server_ldif [FILE.ldif] > server.ldif
// Reads standard input when no file is named.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "support/server_ldif.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [FILE.ldif]\n", argv[0]);
    return 2;
  }
  std::string text;
  if (argc == 2) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
      return 1;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } else {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  }
  std::cout << larkspur::testing::ServerLdif(text);
  std::cout.flush();
  if (!std::cout) {
    std::fprintf(stderr, "%s: cannot write the output\n", argv[0]);
    return 1;
  }
  return 0;
}
