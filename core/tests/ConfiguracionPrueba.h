#pragma once
// The start-up settings that reach a test database (embedded, or through the run's server).
#include "core/Configuracion.h"
#include "db/Connection.h"

TConfiguracionBD ConfiguracionPrueba(const db::ConnectionParams& p);
