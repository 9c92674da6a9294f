/* The host's headers under each language standard they promise (compiled
 * once per standard with pedantic errors): wqim.h and wqim_answer.h from
 * C89 and C++98 on. */
#include "wqim.h"
#include "wqim_answer.h"

#ifdef __cplusplus
extern "C"
#endif
int wqim_standards_check(void *answer);

int wqim_standards_check(void *answer) {
    wqim_free_answer(answer);
    return (int)sizeof(HostRequestRecord);
}
