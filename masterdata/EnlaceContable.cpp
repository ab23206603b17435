#include "masterdata/EnlaceContable.h"

#include <QDate>

#include "accounting/UtilidadesContabilidad.h"
#include "db/RecordSet.h"
#include "base/Reloj.h"

namespace masterdata {

DatosEnlace LeeDatosEnlace(const QString& abreviatura, bool conSubcuentas)
{
    DatosEnlace datos;
    TLedgrid enlace;
    if (!enlace.Instalado()) return datos;
    enlace.Empresa = abreviatura;
    if (!enlace.ExisteEmpresa()) return datos;
    enlace.Ejercicio = reloj::hoy().year();
    if (!enlace.ExisteEjercicio()) {
        enlace.Ejercicio -= 1;
        if (!enlace.ExisteEjercicio()) return datos;
    }
    datos.Ejercicio = enlace.Ejercicio;
    datos.NivelDesglose = enlace.NivelDesglose();
    if (conSubcuentas) datos.Subcuentas = enlace.DataSetSubcuentas();
    datos.Cargado = true;
    return datos;
}

int NivelDesgloseEnlace(const QString& abreviatura)
{
    return LeeDatosEnlace(abreviatura, false).NivelDesglose;
}

void ExpandeSubcuentaAlTeclear(db::RecordSet& r, const QString& campo, std::function<int()> longitud)
{
    r.onSetText(campo, [longitud = std::move(longitud)](db::RecordSet&, const QString& t) {
        const QString codigo = t.trimmed();
        if (codigo.isEmpty()) return QVariant();
        return QVariant(ExpandeSubcuenta(codigo, longitud ? longitud() : 0));
    });
}

} // namespace masterdata
