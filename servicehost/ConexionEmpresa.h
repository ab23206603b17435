#pragma once
// The one database connection of a service, pointed at each company's database in its turn.
// A company whose database cannot be opened is tried again with back-off: after n failures in
// a row its next 2^(n-1) - 1 turns are skipped, never more than the turns that fit in the
// longest wait, so a database that is down is not hammered and one that comes back is found.
#include <QString>
#include <map>

#include "db/Connection.h"
#include "servicehost/RegistroServicio.h"
#include "servicehost/UtilConfigServicio.h"

namespace servicehost {

// Turns skipped after `fallos` failures in a row, with at most `maximo` skipped.
int TurnosAplazados(int fallos, int maximo);

class ConexionEmpresa {
public:
    enum class Resultado { Conectada, Fallo, Aplazada };

    // maximoAplazados: most turns a company is skipped after failures.
    ConexionEmpresa(RegistroServicio& registro, int maximoAplazados);

    // Opens the company's database when the connection is closed (an open one is used as it
    // is). indice names the company among the configured ones (its back-off state).
    Resultado ConectaBD(int indice, const TConfigEmpresa& empresa);
    void DesconectaBD();
    db::Connection& conexion() { return conexion_; }

private:
    struct Estado {
        int fallos = 0;
        int aplazados = 0; // turns still to skip
    };
    RegistroServicio& registro_;
    int maximo_;
    db::Connection conexion_;
    std::map<int, Estado> estados_;
};

} // namespace servicehost
