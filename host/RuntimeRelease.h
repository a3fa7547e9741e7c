#pragma once
// What the statically linked C++ run-time keeps for this module, given back when a host
// frees the library. Hosts scan and reload plug-ins, so whatever the run-time takes at
// load and keeps adds up, once per load, in the host's process.
//
// Two things stay otherwise:
// - libstdc++'s emergency exception pool (about 19 KB), taken by a static constructor and
//   never freed, so that exceptions can still be thrown while statics are destroyed;
// - winpthreads' state for the loading thread (a thread object, its thread and event
//   handles, and a TLS index the library never frees): libgcc registers the module's
//   unwind tables at load under a pthread_once, and winpthreads' pthread_once gives the
//   calling thread that state for its cleanup handlers. The index is the worse of the
//   two: a process has 1,088 of them, and once they are gone the next load aborts the
//   host (under Wine, at the 1,087th load in a small program). The module links with
//   --wrap=pthread_once, so every pthread_once in it is the one in RuntimeRelease.cpp,
//   built on the system's one-time initialisation, which keeps no state per thread.
//
// Still kept: 20 bytes a load for the unwinder's own mutex, which libgcc never destroys
// and keeps out of reach. An exception thrown inside the module would give winpthreads
// its thread state again (emulated TLS keeps the exception globals under a pthread key);
// the module throws none.

namespace quelmar {

// Called on DLL_PROCESS_DETACH when the library is freed (not when the process ends:
// other threads may still be running then, and the system takes everything back anyway).
// Nothing in the module may throw afterwards; the static destructors that still run
// throw nothing.
void ReleaseRuntimeOnUnload() noexcept;

}  // namespace quelmar
