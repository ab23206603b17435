/*
 * Modal dialog that gathers the options of a received-invoice listing and hands them to its data
 * module to print. The kind of filter chosen drives the rest: CambiaTipo shows or hides panels,
 * points the counterpart box at suppliers, creditors or carriers, and fills the report models.
 * Filtro() takes a snapshot of the controls, and Aceptar() sends it with the model's code, leaving
 * the dialog open afterwards. The lookups and the models have to be opened before the first
 * CambiaTipo, which already uses them.
 */
#include "treasury/ui/ListadosFacturasAjenas.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/DateBox.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace treasury {

namespace {

// Reads the literals as UTF-8, which the accented Spanish texts need. The comparisons in
// CambiaTipo go through it as well.
QString c(const char* s) { return QString::fromUtf8(s); }

// An empty text leaves the box with no choice, index -1. So does a text missing from the list,
// because indexOf also returns -1.
QComboBox* lista(QWidget* padre, const QStringList& l, const QString& actual)
{
    auto* b = new QComboBox(padre);
    b->addItems(l);
    b->setCurrentIndex(actual.isEmpty() ? -1 : int(l.indexOf(actual)));
    return b;
}

// The statement must contain the :EMPRESA parameter, which limits the rows to the session's
// company. Everything is set before open(), which runs the query.
void abre(db::RecordSet& r, TContextoSesion& s, const char* sql)
{
    r.setSelectSql(c(sql));
    r.setParam(c("EMPRESA"), s.EmpresaCodigo());
    r.setFetchBatch(0);
    r.open(s.Conexion());
}

} // namespace

TfrmFacturaAjenaOpcionesListado::TfrmFacturaAjenaOpcionesListado(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(sesion), dm_(std::make_unique<TDMFacturasAjenasListado>(sesion))
{
    setObjectName(c("frmFacturaAjenaOpcionesListado"));
    setWindowTitle(c("Opciones del listado de facturas recibidas"));
    vlmpImprimir.Title = c("Velmora");
    tipoFiltrado = lista(this, TiposListadoFacturasAjenas(), QString());
    clase = lista(this, ClasesListadoFacturasAjenas(), c("Todo"));
    // Controls that come and go are grouped in panels, so hiding one takes its label and its field
    // together.
    panelContraparte = new QWidget(this);
    contraparte = new widgets::TVelEditComboButton(panelContraparte);
    panelSoloDe = new QWidget(this);
    soloDe = lista(panelSoloDe, SoloDeListadoFacturasAjenas(), c("Todos"));
    tipoInforme = new QComboBox(this);
    orden1 = lista(this, OrdenesListadoFacturasAjenas(), QString());
    orden2 = lista(this, OrdenesListadoFacturasAjenas(), QString());
    panelFechas = new QWidget(this);
    // The range starts as the last 30 days up to today: opened on 31 March, it runs from 1 March
    // to 31 March.
    fechaDesde = new widgets::DateBox(reloj::hoy().addDays(-30), panelFechas);
    fechaHasta = new widgets::DateBox(reloj::hoy(), panelFechas);
    fechaDesde->setCalendarPopup(true);
    fechaHasta->setCalendarPopup(true);
    panelEstado = new QWidget(this);
    estadoPago = lista(panelEstado, EstadosPagoListadoFacturasAjenas(), c("Todos"));
    serie = new QLineEdit(this);
    serie->setMaxLength(4);
    aceptar = new QPushButton(c("Aceptar"), this);
    cancelar = new QPushButton(c("Cancelar"), this);
    aceptar->setDefault(true);

    // The two queries split one table by ESACREEDOR. A null counts as 0, so a row without the mark
    // is listed as a supplier and not lost from both lists.
    abre(proveedores_, sesion, "SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND COALESCE(ESACREEDOR, 0) = 0 ORDER BY NOMBRE");
    abre(acreedores_, sesion, "SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = 1 ORDER BY NOMBRE");
    abre(transportistas_, sesion, "SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE");

    auto* pc = new QHBoxLayout(panelContraparte);
    pc->setContentsMargins(0, 0, 0, 0);
    pc->addWidget(contraparte);
    auto* ps = new QHBoxLayout(panelSoloDe);
    ps->setContentsMargins(0, 0, 0, 0);
    ps->addWidget(new QLabel(c("Mostrar facturas sólo de:"), panelSoloDe));
    ps->addWidget(soloDe, 1);
    auto* pf = new QHBoxLayout(panelFechas);
    pf->setContentsMargins(0, 0, 0, 0);
    pf->addWidget(new QLabel(c("Fecha desde:"), panelFechas));
    pf->addWidget(fechaDesde);
    pf->addWidget(new QLabel(c("Hasta:"), panelFechas));
    pf->addWidget(fechaHasta);
    pf->addStretch();
    auto* pe = new QHBoxLayout(panelEstado);
    pe->setContentsMargins(0, 0, 0, 0);
    pe->addWidget(new QLabel(c("Estado de pago:"), panelEstado));
    pe->addWidget(estadoPago, 1);

    auto* g = new QGridLayout;
    g->addWidget(new QLabel(c("Seleccione tipo de filtrado"), this), 0, 0);
    g->addWidget(tipoFiltrado, 0, 1);
    g->addWidget(clase, 0, 2);
    g->addWidget(panelContraparte, 1, 0, 1, 3);
    g->addWidget(panelSoloDe, 2, 0, 1, 3);
    g->addWidget(new QLabel(c("Tipo de informe:"), this), 3, 0);
    g->addWidget(tipoInforme, 3, 1, 1, 2);
    g->addWidget(new QLabel(c("Criterio de ordenación 1º:"), this), 4, 0);
    g->addWidget(orden1, 4, 1, 1, 2);
    g->addWidget(new QLabel(c("Criterio de ordenación 2º:"), this), 5, 0);
    g->addWidget(orden2, 5, 1, 1, 2);
    g->addWidget(panelFechas, 6, 0, 1, 3);
    g->addWidget(panelEstado, 7, 0, 1, 3);
    g->addWidget(new QLabel(c("Serie:"), this), 8, 0);
    g->addWidget(serie, 8, 1);
    g->setColumnStretch(1, 1);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(aceptar);
    b->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addStretch();
    v->addLayout(b);

    panelContraparte->hide();
    panelFechas->hide();
    // The models are opened first because CambiaTipo fills the box from them. The signals are
    // connected afterwards, so building the dialog runs CambiaTipo once.
    dm_->AbreInformes();
    CambiaTipo();
    connect(tipoFiltrado, &QComboBox::currentIndexChanged, this, [this] { CambiaTipo(); });
    connect(soloDe, &QComboBox::currentIndexChanged, this, [this] { CambiaTipo(); });
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(520, 360);
}

TfrmFacturaAjenaOpcionesListado::~TfrmFacturaAjenaOpcionesListado() = default;

// Sets the panels for the general case first and then corrects the exceptions, so the order of the
// blocks matters. "Proveedor", for instance, ends with dates, counterpart and payment state;
// "Fecha" then swaps the counterpart for the "only of" panel; "Resumen Facturas" keeps just the
// dates.
void TfrmFacturaAjenaOpcionesListado::CambiaTipo()
{
    const QString t = tipoFiltrado->currentText();
    if (t.isEmpty()) {
        // Until a kind is chosen: the listing models.
    } else {
        panelFechas->show();
        panelContraparte->show();
        panelEstado->show();
        panelSoloDe->hide();
    }
    // The box receives the address of a record set owned by the dialog, so changing the kind swaps
    // the source without a new query.
    if (t == c("Proveedor")) contraparte->SetLookup(&proveedores_, c("CODIGO"), c("NOMBRE"));
    else if (t == c("Acreedor")) contraparte->SetLookup(&acreedores_, c("CODIGO"), c("NOMBRE"));
    else if (t == c("Transportista") || t == c("Transportista y vencimiento")) contraparte->SetLookup(&transportistas_, c("CODIGO"), c("NOMBRE"));
    if (t == c("Fecha") || t == c("Vencimiento")) {
        panelContraparte->hide();
        panelSoloDe->show();
    }
    db::RecordSet* modelos = &dm_->Informes();
    if (t == c("Resumen Facturas")) {
        panelContraparte->hide();
        panelSoloDe->hide();
        panelEstado->hide();
        const int ano = reloj::hoy().year();
        // The summary proposes the whole current year, replacing any dates typed before.
        fechaDesde->setValue(QDate(ano, 1, 1));
        fechaHasta->setValue(QDate(ano, 12, 31));
        modelos = &dm_->InformesResumen();
    }
    const int actual = tipoInforme->currentData().toInt();
    // The box remembers in a property which of the two model lists it holds; unset, it reads as
    // false, and the test on count() forces the first fill. Going from "Proveedor" to "Fecha"
    // therefore keeps the model the user picked, while going to "Resumen Facturas" refills the
    // box.
    const bool mismaLista = tipoInforme->property("resumen").toBool() == (modelos == &dm_->InformesResumen()) && tipoInforme->count() > 0;
    if (mismaLista && actual > 0) return;
    tipoInforme->clear();
    tipoInforme->setProperty("resumen", modelos == &dm_->InformesResumen());
    const int cCodigo = modelos->fieldIndex(c("CODIGO")), cNombre = modelos->fieldIndex(c("NOMBRE"));
    // The code travels as the item's data, apart from the text shown, and is what Aceptar() reads
    // back. Items are added in row order, so a row number of the models is also an index of the
    // box.
    for (int i = 0; i < modelos->rowCount(); ++i)
        tipoInforme->addItem(modelos->valueAt(i, cCodigo).toString() + c(" - ") + modelos->valueAt(i, cNombre).toString(),
                             modelos->valueAt(i, cCodigo));
    tipoInforme->setCurrentIndex(TDMFacturasAjenasListado::FilaPorDefecto(*modelos));
}

// Copies the controls as they stand, including those in hidden panels, so a value here does not
// mean that the user could see it. The kind in "tipo" tells which of them belong to the listing.
TFiltroListadoFacturasAjenas TfrmFacturaAjenaOpcionesListado::Filtro() const
{
    TFiltroListadoFacturasAjenas f;
    f.tipo = tipoFiltrado->currentText();
    bool ok = false;
    // Spaces around the code are dropped, so " 15 " gives 15. An empty or non-numeric code ends as
    // 0.
    f.contraparte = contraparte->Value().trimmed().toInt(&ok);
    if (!ok) f.contraparte = 0;
    f.nombreContraparte = contraparte->Text();
    f.serie = serie->text().trimmed();
    // The class is passed as its position, so the order of ClasesListadoFacturasAjenas is part of
    // its meaning. With nothing chosen it counts as 2.
    f.clase = clase->currentIndex() < 0 ? 2 : clase->currentIndex();
    f.estadoPago = estadoPago->currentText();
    f.soloDe = soloDe->currentText();
    f.orden1 = orden1->currentText();
    f.orden2 = orden2->currentText();
    f.desde = fechaDesde->value();
    f.hasta = fechaHasta->value();
    return f;
}

// Does not close the dialog, so several listings can be printed with small changes. With no model
// chosen the code sent is 0.
void TfrmFacturaAjenaOpcionesListado::Aceptar()
{
    // The handlers go from the particular to the general, because the first one that matches wins;
    // the last would otherwise hide the more specific texts.
    try {
        dm_->Imprime(vlmpImprimir, tipoInforme->currentData().toInt(), Filtro());
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
    }
}

// The dialog lives on the stack and exec() blocks, so the session and the parent need to last just
// until the user closes it.
void MuestraListadosFacturasAjenas(TContextoSesion& sesion, QWidget* parent)
{
    TfrmFacturaAjenaOpcionesListado w(sesion, parent);
    w.exec();
}

void InstalaVentanaListadosFacturasAjenas()
{
    // The dialog is shown and closed inside the opener itself, so there is no window left to hand
    // back and the answer is null even when it was shown. The active window becomes its parent.
    widgets::registerOpener(c("frmFacturaAjenaOpcionesListado"), []() -> QWidget* {
        if (TDMPrincipal* dm = DMPrincipal()) MuestraListadosFacturasAjenas(dm->Contexto(), QApplication::activeWindow());
        return nullptr;
    });
}

} // namespace treasury
