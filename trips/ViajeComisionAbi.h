#ifndef VELMORA_VIAJE_COMISION_ABI_H
#define VELMORA_VIAJE_COMISION_ABI_H
/* The commission plug-in: a shared object named in the company settings that exports, with C
   linkage and the platform's default calling convention,

     int64_t ViajeComision(float porcentajeBeneficio, int64_t margen);

   porcentajeBeneficio: the trip's profit percentage (25.5 means 25.5 %).
   margen and the result: money as a signed count of ten-thousandths (12.5 is 125000).
   The function is called on the user-interface thread, once per evaluation of a trip's margin;
   it must not keep pointers or throw. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t (*ViajeComisionFn)(float porcentajeBeneficio, int64_t margen);

#ifdef __cplusplus
}
#endif

#endif
