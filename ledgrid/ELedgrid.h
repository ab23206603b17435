#pragma once
// Exceptions of the accounting library: missing link-file values, and refusals of a closed
// fiscal year or of a date before the accounting access date.
#include "base/Excepciones.h"

class ELedgrid : public EVelmora {
public:
    using EVelmora::EVelmora;
};

class EAccesoContable : public EVelmora {
public:
    using EVelmora::EVelmora;
};
