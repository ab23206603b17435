#include "treasury/AcreedoresListados.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"

namespace treasury {

using namespace masterdata;

const QString TDMAcreedoresListados::kDataset = QStringLiteral("AcreedoresListado");

TDMAcreedoresListados::TDMAcreedoresListados(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(&sesion),
      transaction_(std::make_unique<db::Transaction>(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true}))
{
    AbreModelosListado(modelos_, *transaction_, sesion.EmpresaCodigo(), kTipoInforme);
}

TDMAcreedoresListados::~TDMAcreedoresListados()
{
    listado_.close();
    modelos_.close();
}

void TDMAcreedoresListados::Abre(FiltroListado filtro, int de, int a, int acreedor, OrdenListado orden1, OrdenListado orden2)
{
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("PROVEEDORES");
    consulta.empresa = sesion_->EmpresaCodigo();
    consulta.condiciones.append({QStringLiteral("T.ESACREEDOR = 1"), QString(), QVariant()});
    AbreListado(listado_, *transaction_, consulta, filtro, de, a, acreedor, orden1, orden2);
}

QString TDMAcreedoresListados::TextoDescripcion(FiltroListado filtro, int de, int a, const QString& nombre)
{
    switch (filtro) {
    case FiltroListado::Codigo: return QStringLiteral("Acreedores con codigo entre %1 y %2").arg(de).arg(a);
    case FiltroListado::Nombre: return QStringLiteral("Acreedores ") + nombre;
    default: return QString();
    }
}

} // namespace treasury
