// The customs declaration window.
#include "logistics/ui/VentanasTransitario.h"
#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "output/ImpresionModelo.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/ui/AyudasTransitario.h"
#include "logistics/ui/TransitarioFacturar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/DModFacturas.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

using namespace transitario;

// ---- customs declarations ----

TfrmDuas::TfrmDuas(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmDuas"));
    setWindowTitle(QStringLiteral("Duas"));
    auto* tabs = new QTabWidget(this);
    auto* generales = new QWidget(tabs);
    auto* g = new QFormLayout(generales);
    referencia = new QLabel(generales);
    referencia->setObjectName(QStringLiteral("lblReferencia"));
    fecha = new widgets::DateBox(generales);
    fecha->setObjectName(QStringLiteral("dtFecha"));
    fecha->setCalendarPopup(true);
    dua = linea(generales, QStringLiteral("edDua"), 30);
    cliente = seleccion(generales, QStringLiteral("VelEditCBBCliente"), sesion, QStringLiteral("CLIENTES"),
                        sesion.EmpresaClientesEmpresa(), clientes_);
    exportador = seleccion(generales, QStringLiteral("VelEditCBBExportador"), sesion, QStringLiteral("EXPORTADORES"),
                           sesion.EmpresaCodigo(), exportadores_);
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDuas::NuevoCliente);
    connect(exportador, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDuas::NuevoExportador);
    destinatario = linea(generales, QStringLiteral("edDestinatario"), 250);
    contenedor = linea(generales, QStringLiteral("edContenedor"), 250);
    kilos = linea(generales, QStringLiteral("edKilos"));
    naviera = linea(generales, QStringLiteral("edNaviera"), 250);
    circuito = linea(generales, QStringLiteral("edCircuito"), 250);
    buque = linea(generales, QStringLiteral("edBuque"), 250);
    bultos = linea(generales, QStringLiteral("edBultos"));
    transitoAno = linea(generales, QStringLiteral("edTransitoAno"), 4);
    transitoCodigo = linea(generales, QStringLiteral("edTransitoCodigo"));
    importExport = new QComboBox(generales);
    importExport->setObjectName(QStringLiteral("cbImportExport"));
    importExport->addItem(QString(), QString());
    importExport->addItem(QStringLiteral("EXPORT"), QStringLiteral("E"));
    importExport->addItem(QStringLiteral("IMPORT"), QStringLiteral("I"));
    auto* transito = new QHBoxLayout;
    transito->addWidget(transitoAno);
    transito->addWidget(transitoCodigo);
    g->addRow(QStringLiteral("Referencia"), referencia);
    g->addRow(QStringLiteral("Fecha"), fecha);
    g->addRow(QStringLiteral("Dua"), dua);
    g->addRow(QStringLiteral("Cliente"), cliente);
    g->addRow(QStringLiteral("Exportador"), exportador);
    g->addRow(QStringLiteral("Destinatario"), destinatario);
    g->addRow(QStringLiteral("Contenedor"), contenedor);
    g->addRow(QStringLiteral("Kilos"), kilos);
    g->addRow(QStringLiteral("Naviera"), naviera);
    g->addRow(QStringLiteral("Circuito"), circuito);
    g->addRow(QStringLiteral("Buque"), buque);
    g->addRow(QStringLiteral("Bultos"), bultos);
    g->addRow(QStringLiteral("Transito"), transito);
    g->addRow(QStringLiteral("Import / Export"), importExport);
    tabs->addTab(generales, QStringLiteral("Datos Generales"));

    auto* valoracion = new QWidget(tabs);
    auto* v = new QVBoxLayout(valoracion);
    auto* importes = new QGridLayout;
    const auto fila = [&](int n, const QString& etiqueta, QLineEdit*& editor, const QString& nombre, QCheckBox** iva) {
        editor = linea(valoracion, nombre);
        importes->addWidget(new QLabel(etiqueta, valoracion), n, 0);
        importes->addWidget(editor, n, 1);
        if (iva) {
            *iva = new QCheckBox(QStringLiteral("IVA"), valoracion);
            (*iva)->setObjectName(nombre + QStringLiteral("Iva"));
            importes->addWidget(*iva, n, 2);
        }
    };
    fila(0, QStringLiteral("Comisión"), comision, QStringLiteral("edComision"), &comisionIva);
    fila(1, QStringLiteral("Solicito"), solicito, QStringLiteral("edSolicito"), &solicitoIva);
    fila(2, QStringLiteral("Reconocimiento"), reconocimiento, QStringLiteral("edReconocimiento"), &reconocimientoIva);
    fila(3, QStringLiteral("Arancel DUA"), arancel, QStringLiteral("edArancel"), nullptr);
    fila(4, QStringLiteral("IVA DUA"), ivaDua, QStringLiteral("edIvaDua"), nullptr);
    v->addLayout(importes);
    const QStringList columnas = {QStringLiteral("Descripción"), QStringLiteral("Importe"), QStringLiteral("Tipo I.V.A.")};
    const auto grupoLineas = [&](const QString& titulo, QTableWidget*& rejilla, const QString& nombre, bool inspeccion) {
        auto* caja = new QGroupBox(titulo, valoracion);
        auto* l = new QVBoxLayout(caja);
        rejilla = tabla(caja, nombre, columnas);
        l->addWidget(rejilla);
        auto* b = new QHBoxLayout;
        auto* n = new QPushButton(QStringLiteral("Nuevo"), caja);
        auto* m = new QPushButton(QStringLiteral("Modificar"), caja);
        auto* e = new QPushButton(QStringLiteral("Eliminar"), caja);
        n->setObjectName(nombre + QStringLiteral("Nuevo"));
        e->setObjectName(nombre + QStringLiteral("Eliminar"));
        for (auto* x : {n, m, e}) b->addWidget(x);
        b->addStretch(1);
        l->addLayout(b);
        v->addWidget(caja);
        QTableWidget* r = rejilla;
        connect(n, &QPushButton::clicked, this, inspeccion ? &TfrmDuas::NuevaInspeccion : &TfrmDuas::NuevoVario);
        const auto modifica = [this, r, inspeccion] {
            const int f = r->currentRow();
            const auto& lineas = inspeccion ? dm_.Dua().Inspecciones : dm_.Dua().Varios;
            if (f < 0 || f >= lineas.size()) return;
            TfrmLineaImporte d(inspeccion ? TfrmLineaImporte::Clase::Inspeccion : TfrmLineaImporte::Clase::Vario, this);
            d.Muestra(lineas[f]);
            if (d.exec() != QDialog::Accepted) return;
            if (inspeccion) dm_.PostInspeccion(d.Lee(lineas[f]));
            else dm_.PostVario(d.Lee(lineas[f]));
            muestraLineas();
        };
        connect(m, &QPushButton::clicked, this, modifica);
        connect(r, &QTableWidget::cellDoubleClicked, this, modifica);
        connect(e, &QPushButton::clicked, this, [this, r, inspeccion] {
            const int f = r->currentRow();
            const auto& lineas = inspeccion ? dm_.Dua().Inspecciones : dm_.Dua().Varios;
            if (f < 0 || f >= lineas.size()) return;
            if (!MensajePregunta(inspeccion ? QStringLiteral("¿Esta seguro de querer eliminar la inspección?")
                                            : QStringLiteral("¿Esta seguro de querer eliminar?")))
                return;
            if (inspeccion) dm_.EliminaInspeccion(lineas[f].Codigo);
            else dm_.EliminaVario(lineas[f].Codigo);
            muestraLineas();
        });
    };
    grupoLineas(QStringLiteral("Inspecciones"), inspecciones, QStringLiteral("grdInspecciones"), true);
    grupoLineas(QStringLiteral("Varios"), varios, QStringLiteral("grdVarios"), false);
    auto* pie = new QFormLayout;
    total = new QLabel(valoracion);
    total->setObjectName(QStringLiteral("lblTotal"));
    pie->addRow(QStringLiteral("Total"), total);
    auto* factura = new QHBoxLayout;
    facturaSerie = linea(valoracion, QStringLiteral("edFacturaSerie"), 2);
    facturaAno = linea(valoracion, QStringLiteral("edFacturaAno"));
    facturaNumero = linea(valoracion, QStringLiteral("edFacturaNumero"));
    for (auto* x : {facturaSerie, facturaAno, facturaNumero}) factura->addWidget(x);
    pie->addRow(QStringLiteral("Factura"), factura);
    v->addLayout(pie);
    tabs->addTab(valoracion, QStringLiteral(" Valoración"));

    auto* principal = new QVBoxLayout(this);
    principal->addWidget(tabs);
    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    principal->addLayout(botones);
    connect(aceptar, &QPushButton::clicked, this, &TfrmDuas::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::close);

    connect(fecha, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (cargando_) return;
        dm_.CambiaFecha(d);
        referencia->setText(QStringLiteral("D%1/%2").arg(dm_.Dua().Ano).arg(dm_.Dua().Codigo));
    });
    for (QLineEdit* e : {comision, solicito, reconocimiento, arancel, ivaDua})
        connect(e, &QLineEdit::editingFinished, this, [this] { try { LeeEditores(); } catch (const EVelmora&) {} });
    for (QCheckBox* c : {comisionIva, solicitoIva, reconocimientoIva})
        connect(c, &QCheckBox::toggled, this, [this] { try { LeeEditores(); } catch (const EVelmora&) {} });
    sigueCambios(this, modificado_, cargando_);
}

void TfrmDuas::Nueva()
{
    dm_.Nueva();
    muestra();
}

bool TfrmDuas::Modificar(const QString& ano, int codigo)
{
    if (!dm_.Modificar(ano, codigo)) return false;
    muestra();
    return true;
}

void TfrmDuas::muestra()
{
    cargando_ = true;
    const TDua& d = dm_.Dua();
    referencia->setText(QStringLiteral("D%1/%2").arg(d.Ano).arg(d.Codigo));
    fecha->setDate(d.Fecha);
    dua->setText(d.Dua);
    ponCodigo(cliente, d.Cliente);
    ponCodigo(exportador, d.Exportador);
    destinatario->setText(d.Destinatario);
    contenedor->setText(d.Contenedor);
    kilos->setText(muestraNumero(d.Kilos));
    naviera->setText(d.Naviera);
    circuito->setText(d.Circuito);
    buque->setText(d.Buque);
    bultos->setText(muestraNumero(d.Bultos));
    transitoAno->setText(d.TransitarioAno);
    transitoCodigo->setText(d.TransitarioCodigo > 0 ? QString::number(d.TransitarioCodigo) : QString());
    importExport->setCurrentIndex(std::max(0, importExport->findData(d.ImportExport)));
    comision->setText(muestraNumero(d.Importe));
    solicito->setText(muestraNumero(d.Solicito));
    reconocimiento->setText(muestraNumero(d.Reconocimiento));
    arancel->setText(muestraNumero(d.Arancel));
    ivaDua->setText(muestraNumero(d.ImpuestoIva));
    comisionIva->setChecked(!d.ImporteIva.isZero());
    solicitoIva->setChecked(!d.SolicitoIva.isZero());
    reconocimientoIva->setChecked(!d.ReconocimientoIva.isZero());
    facturaSerie->setText(d.FacturaSerie);
    facturaAno->setText(d.FacturaAno > 0 ? QString::number(d.FacturaAno) : QString());
    facturaNumero->setText(d.FacturaNumero > 0 ? QString::number(d.FacturaNumero) : QString());
    muestraLineas();
    cargando_ = false;
    modificado_ = false;
}

void TfrmDuas::muestraLineas()
{
    if (!cargando_) modificado_ = true;
    const auto llena = [](QTableWidget* t, const QList<TLineaDua>& lineas) {
        t->setRowCount(lineas.size());
        for (int i = 0; i < lineas.size(); ++i)
            ponFila(t, i, {lineas[i].Texto, dinero(lineas[i].Importe), muestraNumero(lineas[i].TipoIva)});
    };
    llena(inspecciones, dm_.Dua().Inspecciones);
    llena(varios, dm_.Dua().Varios);
    muestraTotal();
}

void TfrmDuas::muestraTotal() { total->setText(dinero(dm_.Dua().Total)); }

void TfrmDuas::LeeEditores()
{
    if (cargando_) return;
    TDua& d = dm_.Dua();
    const TAjustesEmpresa& a = sesion_->Empresa();
    d.Dua = dua->text();
    d.Cliente = codigoDe(cliente);
    d.Exportador = codigoDe(exportador);
    d.Destinatario = destinatario->text();
    d.Contenedor = contenedor->text();
    d.Naviera = naviera->text();
    d.Circuito = circuito->text();
    d.Buque = buque->text();
    d.TransitarioAno = transitoAno->text();
    d.TransitarioCodigo = transitoCodigo->text().toInt();
    d.ImportExport = importExport->currentData().toString();
    d.FacturaSerie = facturaSerie->text();
    d.FacturaAno = facturaAno->text().toInt();
    d.FacturaNumero = facturaNumero->text().toInt();
    // A rate already stored stays while its box stays ticked.
    const auto iva = [&](QCheckBox* c, Currency actual) { return c->isChecked() ? (actual.isZero() ? TipoIvaCasilla(a, true) : actual) : Currency(); };
    d.ImporteIva = iva(comisionIva, d.ImporteIva);
    d.SolicitoIva = iva(solicitoIva, d.SolicitoIva);
    d.ReconocimientoIva = iva(reconocimientoIva, d.ReconocimientoIva);
    d.Kilos = leeImporte(kilos);
    d.Bultos = leeImporte(bultos);
    d.Importe = leeImporte(comision);
    d.Solicito = leeImporte(solicito);
    d.Reconocimiento = leeImporte(reconocimiento);
    d.Arancel = leeImporte(arancel);
    d.ImpuestoIva = leeImporte(ivaDua);
    CalculaTotalesDua(d);
    muestraTotal();
}

void TfrmDuas::NuevaInspeccion()
{
    TfrmLineaImporte d(TfrmLineaImporte::Clase::Inspeccion, this);
    const TLineaDua nueva = dm_.NuevaInspeccion();
    d.Muestra(nueva);
    if (d.exec() != QDialog::Accepted) return;
    dm_.PostInspeccion(d.Lee(nueva));
    muestraLineas();
}

void TfrmDuas::NuevoVario()
{
    TfrmLineaImporte d(TfrmLineaImporte::Clase::Vario, this);
    const TLineaDua nuevo = dm_.NuevoVario();
    d.Muestra(nuevo);
    if (d.exec() != QDialog::Accepted) return;
    dm_.PostVario(d.Lee(nuevo));
    muestraLineas();
}

void TfrmDuas::NuevoExportador()
{
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmExportadores"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* modulo = new TDModCatalogo(sesion_->Conexion(), sesion_->EmpresaCodigo(), DescripcionExportadores());
    auto* w = new TfrmExportadores(*modulo);
    modulo->setParent(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TfrmDuas> yo(this);
    connect(modulo, &TDModCatalogo::Guardado, this, [yo](const QVariant& codigo) {
        if (yo) yo->RecargaExportadores(codigo.toInt());
    });
    modulo->Nuevo();
    w->start();
    widgets::registerWindow(QStringLiteral("frmExportadores"), w);
    widgets::showWindow(w);
}

void TfrmDuas::RecargaExportadores(int codigo)
{
    // The exporter chosen stays; with none, the new one is taken.
    const int actual = codigoDe(exportador);
    recargaSeleccion(exportador, exportadores_, *sesion_);
    if (actual <= 0 && codigo > 0) {
        ponCodigo(exportador, codigo);
        modificado_ = true;
    }
}

void TfrmDuas::NuevoCliente()
{
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmCliente"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* w = new masterdata::TfrmCliente(*sesion_);
    QPointer<TfrmDuas> yo(this);
    connect(w, &widgets::EditWindow::saved, this, [yo, w] {
        if (yo) yo->RecargaClientes(w->Modulo().Cliente().value(QStringLiteral("CODIGO")).toInt());
    });
    w->NuevoCliente(false);
}

void TfrmDuas::RecargaClientes(int codigo)
{
    const int actual = codigoDe(cliente);
    recargaSeleccion(cliente, clientes_, *sesion_);
    if (actual <= 0 && codigo > 0) {
        ponCodigo(cliente, codigo);
        modificado_ = true;
    }
}

void TfrmDuas::Aceptar()
{
    try {
        LeeEditores();
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return;
    }
    if (const QString aviso = CompruebaDua(dm_.Dua()); !aviso.isEmpty()) {
        MensajeAviso(aviso, true);
        return;
    }
    try {
        if (!dm_.GuardarDua()) return;
    } catch (const db::Error& e) {
        if (e.hasCode(db::codes::kValidation)) MensajeError(QStringLiteral("El campo\r\n") + e.detail(), true);
        else MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        return;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return;
    }
    guardada_ = true;
    if (auto* t = qobject_cast<TfrmTransitario*>(widgets::openWindow(QStringLiteral("frmTransitario")))) t->RefrescaDuas();
    emit Guardada(dm_.Dua().Ano, dm_.Dua().Codigo);
    accept();
    close();
}

void TfrmDuas::closeEvent(QCloseEvent* e)
{
    if (!guardada_ && result() != QDialog::Accepted && modificado_ &&
        !MensajePregunta(QStringLiteral("¿Esta seguro de querer cancelar?. Perderá las últimas actualizaciones"))) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

} // namespace logistics
