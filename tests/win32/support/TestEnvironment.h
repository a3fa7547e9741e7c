#pragma once
// What the test programs are told on their command line: where the DLL under test and
// the reference host are. CTest passes them as --name=path after the GoogleTest flags.
#include <string>

#include "refhost/EffectLibrary.h"

namespace testenv {

// Takes the --name=path arguments GoogleTest left over; false on anything else.
bool ParseArguments(int argc, char** argv);
// The path given as --name=path; an empty string when it was not given.
std::string Path(const std::string& name);
// The plug-in DLL (--quelmar-dll), opened once for the whole run.
refhost::EffectLibrary& Quelmar();

}  // namespace testenv
