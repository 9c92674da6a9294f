// The same check as C++.
#include "Standards.c"
