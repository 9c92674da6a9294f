/* A library that a backend needs and the loader never finds: it is built
 * into a folder on no search path. */
#ifdef _WIN32
#define DEPENDENCY_API __declspec(dllexport)
#else
#define DEPENDENCY_API __attribute__((visibility("default")))
#endif

DEPENDENCY_API int testDependencyAnswer(void) { return 42; }
