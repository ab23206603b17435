#pragma once
// What a company selection leaves for the next one in the process: the entry style and the
// way sub-accounts are chosen keep their last value when a company's column holds something
// unexpected.
#include "ledgrid/ContextoEmpresa.h"

ContextoEmpresa ContextoInicial();
void RecuerdaContexto(const ContextoEmpresa& contexto);
