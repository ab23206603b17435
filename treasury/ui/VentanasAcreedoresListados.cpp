/*
 * Runs the dialog that prints the creditors listing. It gives the shared TfrmListadoTerceros base
 * its captions and a combo with the company's creditors, and answers the base's calls for the
 * chosen creditor, the query, its description and the report's data. The query itself belongs to
 * modulo_, whose record set is returned by abreListado.
 */
#include "treasury/ui/VentanasAcreedoresListados.h"

#include "core/ContextoSesion.h"
#include "masterdata/ui/AyudasFichas.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/VelEditComboButton.h"

namespace treasury {

using namespace masterdata;

namespace {

// A free function because the base constructor needs these texts before the dialog's own members
// exist.
TextosListado textosListado()
{
    TextosListado t;
    t.titulo = QStringLiteral("Listado de acreedores");
    t.nombreObjeto = QStringLiteral("FrmAcreedoresListado");
    t.etiquetaFiltro = QStringLiteral("Tipo de filtrado:");
    t.filtros = {QStringLiteral("Codigo"), QStringLiteral("Nombre")};
    t.filtroInicial = 1;
    t.etiquetaDe = QStringLiteral("De");
    t.etiquetaA = QStringLiteral("A");
    t.etiquetaTercero = QStringLiteral("Acreedor");
    t.etiquetaModelo = QStringLiteral("Tipo de Informe");
    t.etiquetaOrden1 = QStringLiteral("Criterio de Ordenación 1");
    t.etiquetaOrden2 = QStringLiteral("Criterio de Ordenación 2");
    t.orden1Inicial = QStringLiteral("CODIGO");
    return t;
}

} // namespace

TFrmAcreedoresListado::TFrmAcreedoresListado(TContextoSesion& sesion, int seleccionado, QWidget* parent)
    : TfrmListadoTerceros(sesion, textosListado(), parent), modulo_(sesion)
{
    // PROVEEDORES holds suppliers too, so ESACREEDOR = 1 keeps them out of the combo.
    fichas::abreConsulta(lista_, sesion.Conexion(),
                         QStringLiteral("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = 1 ORDER BY NOMBRE"),
                         {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    acreedor = new widgets::TVelEditComboButton(this);
    acreedor->setObjectName(QStringLiteral("VelEditCBBAcreedor"));
    // The combo receives a pointer to lista_, which therefore has to be a member and last as long
    // as the dialog.
    acreedor->SetLookup(&lista_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    acreedor->SetIncrementalSearch(true);
    // Zero, sent by the list when it has no current row, leaves the combo unset.
    if (seleccionado > 0) acreedor->SetValue(QString::number(seleccionado));
    connect(acreedor, &widgets::TVelEditComboButton::ButtonClick, this, &TFrmAcreedoresListado::BuscaAcreedor);
    monta(acreedor, modulo_.Modelos());
}

TFrmAcreedoresListado::~TFrmAcreedoresListado() = default;

// A cancelled search or a code that is not positive leaves the previous choice untouched.
void TFrmAcreedoresListado::BuscaAcreedor()
{
    TFrmAcreedoresBusqueda d(*sesion_, this);
    if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
    acreedor->SetValue(QString::number(d.Codigo));
}

int TFrmAcreedoresListado::terceroElegido() const
{
    // Both tests are needed: "abc" fails the conversion, and a number whose combo text is empty is
    // rejected too. Either gives 0; "15" with a text gives 15.
    bool ok = false;
    const int codigo = acreedor->Value().trimmed().toInt(&ok);
    // A code typed that is no creditor chooses nothing.
    return ok && !acreedor->Text().isEmpty() ? codigo : 0;
}

QString TFrmAcreedoresListado::nombreTercero() const { return acreedor->Text(); }

db::RecordSet& TFrmAcreedoresListado::abreListado(FiltroListado filtro, int de, int a, int codigo, OrdenListado orden1,
                                                  OrdenListado orden2)
{
    // Abre has to run first, since it applies the filter and order to the record set returned
    // next.
    modulo_.Abre(filtro, de, a, codigo, orden1, orden2);
    return modulo_.Listado();
}

QString TFrmAcreedoresListado::descripcion(FiltroListado filtro, int de, int a, const QString& nombre) const
{
    return TDMAcreedoresListados::TextoDescripcion(filtro, de, a, nombre);
}

void TFrmAcreedoresListado::datasets(TVelMultiprint& impresora, db::RecordSet& listado) const
{
    impresora.SetDataset(TDMAcreedoresListados::kDataset, &listado);
}

} // namespace treasury
