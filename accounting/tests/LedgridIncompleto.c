/* A library that carries some exports of libledgrid.so and not others. */
#include <stdint.h>

__attribute__((visibility("default"))) int32_t LedgridVersion(void) { return 1; }
