/*
 * Searches port road distances by partial place names and holds the state of one search. The
 * constructor turns the company's setting into a starting origin, Buscar stores the texts and rows
 * of the last search, and Elige takes a distance by its index in those rows, so it depends on the
 * Buscar before it.
 */
#include "trips/DistanciasPuerto.h"

#include "base/Excepciones.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/Transaction.h"

QList<DistanciaPuerto> BuscaDistancias(db::Transaction& t, const QString& origen, const QString& destino)
{
    // Containment through POSITION, so the typed text never acts as a LIKE pattern.
    db::Query q(t, QStringLiteral("SELECT ORIGEN, DESTINO, ORIGENUNLOCODE, DESTINOUNLOCODE, KM FROM DISTANCIASPUERTOVALENCIA "
                                  "WHERE POSITION(UPPER(CAST(:O AS VARCHAR(250))) IN UPPER(ORIGEN)) > 0 "
                                  "AND POSITION(UPPER(CAST(:D AS VARCHAR(250))) IN UPPER(DESTINO)) > 0 ORDER BY ORIGEN, DESTINO"));
    q.bind(QStringLiteral("O"), origen).bind(QStringLiteral("D"), destino).execute();
    QList<DistanciaPuerto> r;
    while (q.next())
        r.append({q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString(),
                  q.field(4).isNull() ? Currency() : q.field(4).asCurrency()});
    return r;
}

TBusquedaDistancias::TBusquedaDistancias(db::Transaction& t, const TAjustesEmpresa& e) : t_(&t)
{
    // Setting 1 leaves the origin blank and editable, 2 fixes it, and 3 proposes the company's
    // town in capitals but still editable.
    switch (e.EmpresaCALCULOKILOMETROS) {
    case 1: break;
    case 2:
        origenInicial_ = e.EmpresaPoblacionOrigenFijo;
        origenFijo_ = true;
        break;
    case 3: origenInicial_ = e.EmpresaPoblacion.toUpper(); break;
    default: throw EVelmora(QStringLiteral("Configuración no válida para recuperar kilometraje."));
    }
}

void TBusquedaDistancias::Buscar(const QString& origen, const QString& destino)
{
    origen_ = origen;
    destino_ = destino;
    filas_ = BuscaDistancias(*t_, origen, destino);
    Cuenta = int(filas_.size());
    // With no row or several, Km keeps its earlier value until Elige is called.
    if (Cuenta == 1) Km = filas_.first().km;
}

void TBusquedaDistancias::Elige(int fila)
{
    // An index outside the last rows, such as -1, is ignored.
    if (fila >= 0 && fila < filas_.size()) Km = filas_.at(fila).km;
}
