/*
 * Sets up the creditors listing: Abre describes a query on PROVEEDORES for the session's company
 * and passes it, with the caller's range and orders, to AbreListado together with listado_.
 */
#include "treasury/AcreedoresListados.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"

namespace treasury {

using namespace masterdata;

const QString TDMAcreedoresListados::kDataset = QStringLiteral("AcreedoresListado");

TDMAcreedoresListados::TDMAcreedoresListados(TContextoSesion& sesion, QObject* parent)
    : ModuloListado(sesion, kTipoInforme, parent)
{
}

void TDMAcreedoresListados::Abre(FiltroListado filtro, int de, int a, int acreedor, OrdenListado orden1, OrdenListado orden2)
{
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("PROVEEDORES");
    consulta.empresa = sesion_->EmpresaCodigo();
    // Suppliers are in PROVEEDORES too, so this condition must stay. Its text has no placeholder,
    // hence the empty name and value.
    consulta.condiciones.append({QStringLiteral("T.ESACREEDOR = 1"), QString(), QVariant()});
    AbreListado(listado_, *transaction_, consulta, filtro, de, a, acreedor, orden1, orden2);
}

QString TDMAcreedoresListados::TextoDescripcion(FiltroListado filtro, int de, int a, const QString& nombre)
{
    return DescripcionListado(filtro, de, a, nombre, QStringLiteral("Acreedores"), QStringLiteral("Acreedores"));
}

} // namespace treasury
