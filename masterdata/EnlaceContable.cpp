/*
 * Looks up a company in the accounting library and uses what it finds to complete sub-accounts as
 * they are typed. LeeDatosEnlace sets the company, then the year, and reads the digits only once
 * both are known to exist. An early return leaves Cargado false and the digits at 0, which
 * NivelDesgloseEnlace passes on as its result.
 */
#include "masterdata/EnlaceContable.h"

#include <QDate>

#include "accounting/UtilidadesContabilidad.h"
#include "db/RecordSet.h"
#include "base/Reloj.h"
#include "core/Registro.h"

namespace masterdata {

DatosEnlace LeeDatosEnlace(const QString& abreviatura, bool conSubcuentas)
{
    DatosEnlace datos;
    TLedgrid enlace;
    if (!enlace.Instalado()) {
        // Said once in the log: the sub-account checks of the third parties stay off without it.
        static bool avisado = false;
        if (!avisado)
            RegistraMensaje(NivelRegistro::Aviso,
                            QStringLiteral("Error cargando DLL de enlace contable: %1. Las subcuentas de clientes, "
                                           "transportistas y acreedores no se comprueban.").arg(TLedgrid::Ruta()));
        avisado = true;
        return datos;
    }
    enlace.Empresa = abreviatura;
    if (!enlace.ExisteEmpresa()) return datos;
    enlace.Ejercicio = reloj::hoy().year();
    if (!enlace.ExisteEjercicio()) {
        // A company may not have its new year open yet: if 2031 is missing, 2030 is tried, and
        // nothing older.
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
        // An invalid QVariant stands for null, so blank text clears the column instead of being
        // expanded.
        if (codigo.isEmpty()) return QVariant();
        // The length is asked for at each entry, so a value that changes later is followed.
        return QVariant(ExpandeSubcuenta(codigo, longitud ? longitud() : 0));
    });
}

} // namespace masterdata
