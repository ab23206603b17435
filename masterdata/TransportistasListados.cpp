/*
 * Turns the filter and order texts into enum values and hands them, with the table name and the
 * current company's code, to the shared listing code, which runs the query and also words the
 * report's description.
 */
#include "masterdata/TransportistasListados.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"

namespace masterdata {

const QString TDMTransportistasListados::kDataset = QStringLiteral("TransportistasListado");
const QString TDMTransportistasListados::kDatasetConexion = QStringLiteral("RvDsTransportistasConexion");

TDMTransportistasListados::TDMTransportistasListados(TContextoSesion& sesion, QObject* parent)
    : ModuloListado(sesion, kTipoInforme, parent)
{
}

void TDMTransportistasListados::ComponConsultaListadoTransportistas(const QString& filtro, int de, int transportista,
                                                                    const QString& orden2, const QString& orden1, int a)
{
    // The arguments are regrouped here: this method takes `orden2` before `orden1` and `a` last,
    // while Abre wants the range together and the first order first. value_or turns a missing
    // order into Ninguno.
    Abre(FiltroListadoDeTexto(filtro), de, a, transportista, OrdenListadoDeTexto(orden1).value_or(OrdenListado::Ninguno),
         OrdenListadoDeTexto(orden2).value_or(OrdenListado::Ninguno));
}

void TDMTransportistasListados::Abre(FiltroListado filtro, int de, int a, int transportista, OrdenListado orden1, OrdenListado orden2)
{
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("TRANSPORTISTAS");
    consulta.empresa = sesion_->EmpresaCodigo();
    AbreListado(listado_, *transaction_, consulta, filtro, de, a, transportista, orden1, orden2);
}

QString TDMTransportistasListados::TextoDescripcion(FiltroListado filtro, int de, int a, const QString& nombre)
{
    return DescripcionListado(filtro, de, a, nombre, QStringLiteral("Transportistas"), QStringLiteral("Transportista"));
}

} // namespace masterdata
