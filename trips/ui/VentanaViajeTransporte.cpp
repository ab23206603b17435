// The trip window's "Transporte" page (mode 8): the origin and destination of the trip with the
// loading and unloading companies, their places and the provinces offered, and below them the
// lines ("Conceptos") and the stops.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/VentanaViajeInterno.h"

namespace trips {

using namespace interno;

// Lays out the page with one loop that runs first for the origin and then for the destination, and
// leaves the reading of the lists for later. preparaTransporte creates the controls and ties the
// places' boxes to the trip through fields(), by field name. muestraTransporte then opens the
// lists that are still closed and brings the lines panel into its tab. It relies on the select
// text, the tabs and the layouts made by preparaTransporte, which therefore has to run first.
void TfrmViajes::preparaTransporte()
{
    auto* capa = new QVBoxLayout(transporte_);
    // Sets just the select; the provinces are read in muestraTransporte, so building the page
    // costs no query for them.
    provincias_.setSelectSql(QString::fromLatin1(kSqlProvincias));
    verSoloCliente = new QCheckBox(QStringLiteral("Ver solo lugares de carga del cliente"), transporte_);
    verSoloCliente->setObjectName(QStringLiteral("chkVerSoloCliente"));
    // toggled reports changes of state, so creating the box unchecked does not call
    // ActualizaParamEmpresaCarga.
    connect(verSoloCliente, &QCheckBox::toggled, this, [this](bool si) { dm_.ActualizaParamEmpresaCarga(si); });
    capa->addWidget(verSoloCliente);
    auto* lugares = new QHBoxLayout;
    capa->addLayout(lugares);
    for (const bool descarga : {false, true}) {
        // Prefix of the field names on this side: with "EMPRESANOMBRE" it gives
        // ORIGENEMPRESANOMBRE or DESTINOEMPRESANOMBRE. The town does not follow the pattern and
        // has its names written out (POBCARGA, POBDESCARGA).
        const QString p = descarga ? QStringLiteral("DESTINO") : QStringLiteral("ORIGEN");
        auto* caja = new QGroupBox(descarga ? QStringLiteral("Destino") : QStringLiteral("Origen"), transporte_);
        caja->setObjectName(descarga ? QStringLiteral("gbDestino") : QStringLiteral("gbOrigen"));
        auto* f = new QFormLayout(caja);
        lugares->addWidget(caja, 1);
        // The field name doubles as the object name, so a box can be found by the field it edits.
        const auto texto = [&](const QString& campo, int largo) {
            auto* ed = new QLineEdit(caja);
            ed->setObjectName(campo);
            ed->setMaxLength(largo);
            fields().bind(ed, campo);
            return ed;
        };
        const auto lista = [&](const QString& campo, db::RecordSet& origen, const QString& columna) {
            QComboBox* c = listaDeTexto(caja, fields(), campo, origen, columna);
            c->setObjectName(campo);
            c->lineEdit()->setMaxLength(250);
            return c;
        };
        f->addRow(QStringLiteral("Población:"), texto(descarga ? QStringLiteral("POBDESCARGA") : QStringLiteral("POBCARGA"), 250));
        // The loading and unloading companies; "Nueva" makes one named as typed the place's company.
        auto* empresa = new QHBoxLayout;
        empresa->addWidget(lista(p + QStringLiteral("EMPRESANOMBRE"), descarga ? dm_.EmpDescarga() : dm_.EmpCargaDescarga(),
                                 QStringLiteral("NOMBRE")),
                           1);
        // A reference to the member pointer, so the button created next is stored in nuevaDestino
        // or nuevaOrigen and not in a local that ends with the loop pass.
        QPushButton*& nueva = descarga ? nuevaDestino : nuevaOrigen;
        nueva = new QPushButton(QStringLiteral("Nueva"), caja);
        nueva->setObjectName(descarga ? QStringLiteral("btnNuevaEmpresaDestino") : QStringLiteral("btnNuevaEmpresaOrigen"));
        nueva->setToolTip(QStringLiteral("Añadir un registro de empresa de carga/descarga"));
        // descarga is captured by value because the click comes long after the loop variable has
        // gone.
        connect(nueva, &QPushButton::clicked, this, [this, descarga] { NuevaEmpresaCarga(descarga); });
        empresa->addWidget(nueva);
        f->addRow(QStringLiteral("Empresa:"), empresa);
        // The company's places (its branches, else its towns).
        f->addRow(QStringLiteral("Delegación:"),
                  lista(p + QStringLiteral("EMPRESADELEGACION"),
                        descarga ? dm_.EmpDescargaLocalidades() : dm_.EmpCargaDescargaLocalidades(), QStringLiteral("DELEGACION")));
        f->addRow(QStringLiteral("Dirección:"), texto(p + QStringLiteral("EMPRESADIRECCION"), 250));
        f->addRow(QStringLiteral("Teléfono:"), texto(p + QStringLiteral("EMPRESATELEFONO"), 35));
        f->addRow(QStringLiteral("Cód. postal:"), texto(p + QStringLiteral("CODIGOPOSTAL"), 250));
        f->addRow(QStringLiteral("Provincia:"), lista(p + QStringLiteral("PROVINCIA"), provincias_, QStringLiteral("PROVINCIA")));
        if (!descarga) {
            // The customer's tariff looked up by the origin postcode.
            auto* tarificar = new QCheckBox(QStringLiteral("Tarificar"), caja);
            tarificar->setObjectName(QStringLiteral("TARIFACPORIGEN"));
            fields().bind(tarificar, QStringLiteral("TARIFACPORIGEN"), 1, 0);
            f->addRow(QString(), tarificar);
        }
    }
    // Below the places: the lines as concepts (moved here for mode 8) and the stops.
    paginasTransporte = new QTabWidget(transporte_);
    paginasTransporte->setObjectName(QStringLiteral("pgcTransporte"));
    paginasTransporte->setMinimumHeight(165);
    conceptos_ = new QWidget;
    conceptos_->setObjectName(QStringLiteral("tsConceptos"));
    new QVBoxLayout(conceptos_);
    paginasTransporte->addTab(conceptos_, QStringLiteral("Conceptos"));
    auto* paradas = new QWidget;
    paradas->setObjectName(QStringLiteral("tsParadas"));
    new QVBoxLayout(paradas);
    // Adding the panel to this layout also makes the tab its parent, so the stops stay here from
    // now on, whereas the lines panel is brought in by muestraTransporte.
    paradas->layout()->addWidget(panelParadas_);
    paginasTransporte->addTab(paradas, QStringLiteral("Paradas"));
    capa->addWidget(paginasTransporte, 1);
}

void TfrmViajes::muestraTransporte()
{
    // The lists the page offers, read when a trip of the mode is shown.
    if (!dm_.EmpCargaDescarga().isOpen() || !dm_.EmpDescarga().isOpen()) dm_.RefrescarEmpresasDeCarga();
    // Opened on the first show and skipped while it remains open, so showing another trip does not
    // read the provinces again.
    if (!provincias_.isOpen()) provincias_.open(sesion_->Conexion());
    // Qt takes the panel out of the layout it was in before, so repeating this on a later show
    // does not leave it in two places.
    conceptos_->layout()->addWidget(panelLineas_);
    paginasTransporte->setCurrentWidget(conceptos_);
}

} // namespace trips
