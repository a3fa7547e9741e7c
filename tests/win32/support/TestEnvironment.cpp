/*
 * Stores the --name=path arguments in a map and opens the DLL named there on first demand.
 * ParseArguments must run before Path and Quelmar are of use, since both read that map.
 */
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace testenv {

namespace {
std::map<std::string, std::string>& Paths() {
  static std::map<std::string, std::string> paths;
  return paths;
}
}  // namespace

bool ParseArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t eq = arg.find('=');
    if (arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      std::fprintf(stderr, "unexpected argument \"%s\" (expected --name=path)\n", argv[i]);
      return false;
    }
    // The first equals sign splits the argument, so --a=b=c stores b=c under a.
    Paths()[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
  }
  return true;
}

std::string Path(const std::string& name) {
  const auto it = Paths().find(name);
  return it != Paths().end() ? it->second : std::string();
}

refhost::EffectLibrary& Quelmar() {
  static refhost::EffectLibrary library;
  // A failed open is tried again on the next call, so each test that asks records its own failure;
  // the library returned may then still be closed.
  if (!library.isOpen()) {
    const std::string path = Path("quelmar-dll");
    if (path.empty()) {
      ADD_FAILURE() << "no --quelmar-dll=PATH argument";
    } else if (!library.Open(path)) {
      ADD_FAILURE() << library.error();
    }
  }
  return library;
}

}  // namespace testenv
