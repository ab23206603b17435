/* A commission of a tenth of the margin, plus one unit per whole point of profit percentage. */
#include "trips/ViajeComisionAbi.h"

int64_t ViajeComision(float porcentajeBeneficio, int64_t margen)
{
    return margen / 10 + (int64_t)porcentajeBeneficio * 10000;
}
