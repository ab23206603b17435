/*
 * Lets the user choose what a printed driver listing holds and prints it. The constructor opens
 * the two company lookups, fills the combos and ties the visible rows to the filter type; the two
 * search methods only write a code into a lookup. Aceptar runs Imprime, which reads the widgets,
 * checks the chosen code, opens the listing module and hands its record set to the printer. Filter
 * and state travel as combo positions cast to enums, so the texts the module supplies must stay in
 * enum order.
 */
#include "masterdata/ui/VentanasConductoresListados.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "masterdata/Conductores.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/DialogosTerceros.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "widgets/VelEditComboButton.h"

namespace masterdata {

using namespace fichas;

namespace {

// The code a lookup shows; 0 when it holds none.
int codigoDe(const widgets::TVelEditComboButton* b)
{
    // Empty or non-numeric text gives 0, which Imprime treats as no choice: " 12 " gives 12, "abc"
    // gives 0.
    bool ok = false;
    const int codigo = b->Value().trimmed().toInt(&ok);
    return ok ? codigo : 0;
}

} // namespace

// The conductores pointer is borrowed, so that module must outlive the dialog's use of it. When
// null, BuscaConductor creates one on first need.
TfrmConductoresListado::TfrmConductoresListado(TContextoSesion& sesion, TDMConductores* conductores, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), modulo_(sesion), conductores_(conductores)
{
    setObjectName(QStringLiteral("frmConductoresListado"));
    setWindowTitle(QStringLiteral("Listado de conductores"));
    const QVariantMap empresa{{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}};
    abreConsulta(listaTransportistas_, sesion.Conexion(),
                 QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), empresa);
    // In SQL a null joined to text gives null, so without COALESCE a driver lacking a second
    // surname would have no name at all. TRIM drops the spaces that empty parts leave at the ends.
    // ORDER BY 2 sorts by this composed name.
    abreConsulta(listaConductores_, sesion.Conexion(),
                 QStringLiteral("SELECT CODIGO, TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') || ' ' || "
                                "COALESCE(APELLIDO2, '')) AS NOMCOMP FROM CONDUCTORES WHERE EMPRESA = :EMPRESA ORDER BY 2"),
                 empresa);
    filtro = new QComboBox(this);
    filtro->addItems(TDMConductoresListados::Filtros());
    transportista = new widgets::TVelEditComboButton(this);
    transportista->setObjectName(QStringLiteral("VelEditCBBTransportista"));
    transportista->SetLookup(&listaTransportistas_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    transportista->SetIncrementalSearch(true);
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmConductoresListado::BuscaTransportista);
    conductor = new widgets::TVelEditComboButton(this);
    conductor->setObjectName(QStringLiteral("VelEditCBBConductor"));
    conductor->SetLookup(&listaConductores_, QStringLiteral("CODIGO"), QStringLiteral("NOMCOMP"));
    conductor->SetIncrementalSearch(true);
    connect(conductor, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmConductoresListado::BuscaConductor);
    estado = new QComboBox(this);
    estado->addItems(TDMConductoresListados::Estados());
    modelo = new QComboBox(this);
    llena(modelo, modulo_.Modelos(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), false);
    orden1 = new QComboBox(this);
    orden2 = new QComboBox(this);
    // The blank first entry lets either order be left unset.
    for (QComboBox* o : {orden1, orden2}) {
        o->addItem(QString());
        o->addItems(TDMConductoresListados::Ordenes());
    }

    auto* f = new QFormLayout(this);
    f->addRow(QStringLiteral("Tipo de filtrado:"), filtro);
    f->addRow(QStringLiteral("Transportista:"), transportista);
    f->addRow(QStringLiteral("Conductor:"), conductor);
    f->addRow(QStringLiteral("Estado:"), estado);
    f->addRow(QStringLiteral("Tipo de Informe"), modelo);
    f->addRow(QStringLiteral("Criterio de Ordenación 1"), orden1);
    f->addRow(QStringLiteral("Criterio de Ordenación 2"), orden2);
    // Position 1 shows the carrier row, 2 the driver row and 0 neither. It is called once by hand
    // below because the combo was filled before the signal was connected.
    auto muestraFiltro = [this, f] {
        f->setRowVisible(transportista, filtro->currentIndex() == 1);
        f->setRowVisible(conductor, filtro->currentIndex() == 2);
    };
    connect(filtro, &QComboBox::currentIndexChanged, this, muestraFiltro);
    muestraFiltro();
    auto* botones = new QHBoxLayout;
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    f->addRow(botones);
    // Errors are caught here because an exception must not leave a slot and cross the Qt event
    // loop. The dialog stays open afterwards, so another listing can be printed.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        try {
            Imprime(outPrinterPreview);
        } catch (const std::exception& e) {
            MensajeError(TextoExcepcion(e), true);
        }
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where both module types are complete; the header only forward-declares them and
// unique_ptr needs the full type to delete.
TfrmConductoresListado::~TfrmConductoresListado() = default;

void TfrmConductoresListado::BuscaTransportista()
{
    // Created at the first search and kept for later ones.
    if (!transportistas_) transportistas_ = std::make_unique<TDMTransportistas>(*sesion_);
    TfrmTransportistasBusqueda d(*transportistas_, this);
    if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
    transportista->SetValue(QString::number(d.Codigo));
}

void TfrmConductoresListado::BuscaConductor()
{
    // conductores_ is the pointer in use whoever owns the module; conductoresPropio_ only holds
    // ownership of one made here.
    if (!conductores_) {
        conductoresPropio_ = std::make_unique<TDMConductores>(*sesion_);
        conductores_ = conductoresPropio_.get();
    }
    TfrmConductoresBusqueda d(*conductores_, this);
    if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
    conductor->SetValue(QString::number(d.Codigo));
}

bool TfrmConductoresListado::Imprime(TVelOutputPrinter destino, const QString& fichero)
{
    const auto tipo = static_cast<FiltroConductores>(filtro->currentIndex());
    int codigo = 0;
    QString nombre;
    if (tipo != FiltroConductores::Todos) {
        widgets::TVelEditComboButton* eleccion = tipo == FiltroConductores::Transportista ? transportista : conductor;
        codigo = codigoDe(eleccion);
        if (codigo <= 0) {
            MensajeAviso(kValorIncorrectoListado, true);
            eleccion->setFocus();
            return false;
        }
        nombre = eleccion->Text();
    }
    const auto o1 = OrdenConductoresDeTexto(orden1->currentText());
    const auto o2 = OrdenConductoresDeTexto(orden2->currentText());
    // A text that stands for no order becomes an empty list. Abre must come before printing, since
    // the printer reads the record set it opens.
    modulo_.Abre(tipo, codigo, static_cast<EstadoConductores>(estado->currentIndex()), o1.value_or(QStringList()),
                 o2.value_or(QStringList()));
    TVelMultiprint impresora;
    impresora.SetDataset(TDMConductoresListados::kDataset, &modulo_.Listado());
    return ImprimeListado(*sesion_, impresora, TDMConductoresListados::kTipoInforme, modelo->currentData().toInt(),
                          TDMConductoresListados::TextoDescripcion(tipo, nombre), destino, fichero);
}

} // namespace masterdata
