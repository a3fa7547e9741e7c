/* A library with nothing of the C++ run-time in it: what loading and freeing costs a
   process when a module keeps nothing. */
__declspec(dllexport) int PlainLibraryAnswer(void) { return 42; }
