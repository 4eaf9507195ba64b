// A game file, compiled by the layering tests with the include rules and guard of one game
// library. Each build includes one header (BL_PROBE_HEADER): what lies below the platform must
// fail to compile, a platform header must compile.
#include BL_PROBE_HEADER

int BlLayeringProbe() { return 0; }
