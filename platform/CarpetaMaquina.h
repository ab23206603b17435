#pragma once
// Where a program keeps the settings of the machine (hive registry.json, key file secret.key,
// the accounting library's Abacor.ini): the folder named by VELMORA_ETC, else the one of its
// kind. The main program and its tools use /etc/velmora, which every user reads (its key file
// only root and the group velmora-usuarios); the connection services and their settings editors
// use /etc/velmora/servicios, private to the services' user velmora (docs/instalacion.md).
#include <QString>

namespace platform {

enum class TipoPrograma { Principal, Servicio };

// Set once at the start of a program; Principal until then.
void EstableceTipoPrograma(TipoPrograma tipo);
TipoPrograma TipoDePrograma();
// The folder itself (not made here).
QString CarpetaMaquina();

} // namespace platform
