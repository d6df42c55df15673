// Any undefined behaviour the sanitizers catch fails the platform tests
// instead of only printing a warning.
extern "C" const char* __ubsan_default_options();
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
