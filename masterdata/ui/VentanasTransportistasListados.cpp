/*
 * Implements two dialogs about the carriers of the current company: one that sets up a printed
 * listing, and one that finds contacts' e-mail addresses. Each builds on a base dialog and
 * supplies it with texts, a carriers query and overridden methods. The listing dialog opens its
 * data through modulo_ and hands the resulting record set to the printer. The search dialog shows
 * the record set of the carriers module it was given and copies the chosen row into public fields
 * for its caller.
 */
#include "masterdata/ui/VentanasTransportistasListados.h"

#include <QComboBox>
#include <QLineEdit>

#include "core/ContextoSesion.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"

namespace masterdata {

using namespace fichas;

// ---- listing ----

namespace {

TextosListado textosListado()
{
    TextosListado t;
    t.titulo = QStringLiteral("Listado de Transportistas");
    t.nombreObjeto = QStringLiteral("frmTransportistaListado");
    t.etiquetaFiltro = QStringLiteral("Tipo de filtrado:");
    t.filtros = {QStringLiteral("Codigo"), QStringLiteral("Nombre")};
    t.filtroInicial = 1;
    t.etiquetaDe = QStringLiteral("De");
    t.etiquetaA = QStringLiteral("A");
    t.etiquetaTercero = QStringLiteral("Transportista");
    t.etiquetaModelo = QStringLiteral("Tipo de Informe");
    t.etiquetaOrden1 = QStringLiteral("Criterio de Ordenación 1");
    t.etiquetaOrden2 = QStringLiteral("Criterio de Ordenación 2");
    t.orden1Inicial = QStringLiteral("CODIGO");
    t.ordenesEditables = true;
    return t;
}

} // namespace

TfrmTransportistaListado::TfrmTransportistaListado(TContextoSesion& sesion, int seleccionado, TDMTransportistas* modulo, QWidget* parent)
    : TfrmListadoTerceros(sesion, textosListado(), parent), modulo_(sesion), transportistas_(modulo)
{
    // Opened before SetLookup receives the address of lista_, so the lookup has its rows when a
    // code is preselected a few lines below.
    abreConsulta(lista_, sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    transportista = new widgets::TVelEditComboButton(this);
    transportista->setObjectName(QStringLiteral("VelEditCBBTransportista"));
    transportista->SetLookup(&lista_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    transportista->SetIncrementalSearch(true);
    // A code of 0 or less means no preselection and leaves the lookup as it is. The code is passed
    // as text, so 12 becomes "12".
    if (seleccionado > 0) transportista->SetValue(QString::number(seleccionado));
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmTransportistaListado::BuscaTransportista);
    monta(transportista, modulo_.Modelos());
}

TfrmTransportistaListado::~TfrmTransportistaListado() = default;

void TfrmTransportistaListado::BuscaTransportista()
{
    // A module is created on the first search when the constructor got none, and later searches
    // reuse it. propio_ owns that one, while transportistas_ is a plain pointer, so a module
    // passed in by the caller is not destroyed here.
    if (!transportistas_) {
        propio_ = std::make_unique<TDMTransportistas>(*sesion_);
        transportistas_ = propio_.get();
    }
    TfrmTransportistasBusqueda d(*transportistas_, this);
    // Cancelling, or accepting without a positive code, keeps the carrier already in the lookup.
    if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
    transportista->SetValue(QString::number(d.Codigo));
}

int TfrmTransportistaListado::terceroElegido() const
{
    bool ok = false;
    // The lookup holds text, so empty or non-numeric input fails the conversion and counts as 0,
    // no carrier: " 12 " gives 12, "" and "12a" give 0.
    const int codigo = transportista->Value().trimmed().toInt(&ok);
    return ok ? codigo : 0;
}

QString TfrmTransportistaListado::nombreTercero() const { return transportista->Text(); }

db::RecordSet& TfrmTransportistaListado::abreListado(FiltroListado filtro, int de, int a, int codigo, OrdenListado orden1,
                                                     OrdenListado orden2)
{
    // Abre has to run first, because Listado only hands back the module's record set.
    modulo_.Abre(filtro, de, a, codigo, orden1, orden2);
    return modulo_.Listado();
}

QString TfrmTransportistaListado::descripcion(FiltroListado filtro, int de, int a, const QString& nombre) const
{
    return TDMTransportistasListados::TextoDescripcion(filtro, de, a, nombre);
}

void TfrmTransportistaListado::datasets(TVelMultiprint& impresora, db::RecordSet& listado) const
{
    // The same record set is registered under two names, so a report can refer to either one.
    impresora.SetDataset(TDMTransportistasListados::kDataset, &listado);
    impresora.SetDataset(TDMTransportistasListados::kDatasetConexion, &listado);
}

// ---- e-mail search ----

TfrmTransportistasContactosBusqueda::TfrmTransportistasContactosBusqueda(TDMTransportistas& modulo, QWidget* parent)
    : TfrmBusquedaCorreos(modulo.Sesion().Conexion(),
                          QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                          {{QStringLiteral("EMPRESA"), modulo.Empresa()}}, QStringLiteral("Buscar contactos de transportistas"),
                          QStringLiteral("Transportista:"), parent),
      transportista(propietario), modulo_(&modulo)
{
    // By now transportista has been initialised from the base's propietario, so both names point
    // to the same combo.
    setObjectName(QStringLiteral("frmTransportistasContactosBusqueda"));
}

bool TfrmTransportistasContactosBusqueda::busca(int propietario, const QString& email, const QString& nombre)
{
    // A failed search returns before the result set is touched; the labels are set again after
    // each successful one.
    if (!modulo_->BuscaContactos(propietario, email, nombre)) return false;
    db::RecordSet& r = modulo_->BusquedaContactos();
    r.setLabel(QStringLiteral("NOMBRETRANSPORTISTA"), QStringLiteral("Transportista"));
    r.setLabel(QStringLiteral("CONTACTO"), QStringLiteral("Contacto"));
    r.setLabel(QStringLiteral("EMAIL"), QStringLiteral("Email"));
    return true;
}

QStringList TfrmTransportistasContactosBusqueda::columnas() const
{
    return {QStringLiteral("NOMBRETRANSPORTISTA"), QStringLiteral("CONTACTO"), QStringLiteral("EMAIL")};
}

void TfrmTransportistasContactosBusqueda::elegido(int fila)
{
    // The two codes are read by field name, as columnas() does not list them. A null IDCONTACTO
    // converts to 0.
    Transportista = grid->cellValue(fila, QStringLiteral("IDTRANSPORTISTA")).toInt();
    Contacto = grid->cellValue(fila, QStringLiteral("IDCONTACTO")).toInt();
    Email = grid->cellValue(fila, QStringLiteral("EMAIL")).toString();
}

} // namespace masterdata
