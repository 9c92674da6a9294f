/* The version macros of wqim.h as a host's compiler sees them. */
#include <stdio.h>

#include "wqim.h"

int main(void) {
    printf("%d %d %d %d %s\n", WQIM_VERSION_MAJOR, WQIM_VERSION_MINOR, WQIM_VERSION_PATCH, WQIM_VERSION_BUILD,
           WQIM_VERSION_STRING);
    return 0;
}
