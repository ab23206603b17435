/*
 * Builds the list of goods-in or goods-out notes, one class for both kinds: tipo_ picks the table,
 * the captions and the window names. The year and date controls become parameters of one SELECT
 * held in lista_, and a change in them goes through RefrescarRejilla. Printing starts from the
 * rows selected in the grid, gathered into a request that ImprimeAlbaranes receives. Creating and
 * editing open a separate note window, at most one per kind, which reports back through OnAceptado
 * to alAceptar so the list reloads. That callback holds a pointer to the list, so the list must
 * outlive the note window. InstalaVentanasLogistica registers the functions that open these
 * windows by name.
 */
#include "logistics/ui/VentanasAlbaranes.h"

#include <QKeyEvent>

#include "logistics/ui/VentanaAlbaranLogistica.h"
#include "logistics/ui/VentanaLogistica.h"
#include "logistics/ui/VentanasStock.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/Empresa.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/UtilidadesInformes.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

namespace {

// Entry of the year box that means no year filter. RefrescarRejilla compares the box's text with
// it, so the same constant has to fill the box and be tested.
const QString kTodos = QStringLiteral("Todos");

// The name serves as object name, as the key that keeps one list open per kind, and as the key of
// the registered opener, so the three always agree. The kinds have different names and can be open
// side by side.
QString nombreVentana(TipoAlbaran t)
{
    return t == TipoAlbaran::Entrada ? QStringLiteral("frmLogisticaAlbaranesEntradaPrincipal")
                                     : QStringLiteral("frmLogisticaAlbaranesSalidaPrincipal");
}

} // namespace

TfrmLogisticaAlbaranesPrincipal::TfrmLogisticaAlbaranesPrincipal(TipoAlbaran tipo, TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent),
      anos(new QComboBox(this)),
      filtrarFecha(new QCheckBox(QStringLiteral("Filtrar fecha de"), this)),
      desde(new widgets::DateBox(reloj::hoy(), this)),
      hasta(new widgets::DateBox(reloj::hoy(), this)),
      tipo_(tipo),
      sesion_(&sesion)
{
    const bool entrada = tipo == TipoAlbaran::Entrada;
    setObjectName(nombreVentana(tipo));
    setWindowTitle(entrada ? QStringLiteral("Logística") : QStringLiteral("Logística albaranes salida"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    filtrarFecha->setObjectName(QStringLiteral("chkFiltrarFecha"));
    desde->setObjectName(QStringLiteral("dtDesde"));
    hasta->setObjectName(QStringLiteral("dtHasta"));
    filtrarFecha->setChecked(true);
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);

    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addSpacing(12);
    filtros->addWidget(filtrarFecha);
    filtros->addWidget(desde);
    filtros->addWidget(new QLabel(QStringLiteral("hasta"), this));
    filtros->addWidget(hasta);
    filtros->addStretch(1);
    // The filter row goes in as the second item of the base window's layout. The cast holds only
    // while ListWindow lays itself out with a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    const QString tabla = entrada ? QStringLiteral("LOGISTICAALBENTRADA") : QStringLiteral("LOGISTICAALBSALIDA");
    // The year and date conditions both have to hold. A null parameter switches its condition off:
    // a null ANO becomes 0 and matches every year, and a null DESDE or HASTA becomes the lowest or
    // highest date. The cast to DATE drops a time of day, so a note dated at 18:00 on the last day
    // is still within the range. The LEFT JOIN keeps notes whose client is not found, with empty
    // name and NIF.
    lista_.setSelectSql(QStringLiteral(
        "SELECT LAE.EMPRESA, LAE.ANO, LAE.SERIE, LAE.CODIGO, LAE.FECHA, LAE.HORA, LAE.OBSERVACIONES, LAE.PRECIO, "
        "LAE.PRECIOTIPO, LAE.PRECIOTOTAL, LAE.VIAJEANO, LAE.VIAJECODIGO, LAE.CLIENTECODIGO, "
        "COALESCE(C.NOMBRE, '') AS NOMCLIENTE, COALESCE(C.NIF, '') AS CLINIF FROM %1 LAE "
        "LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = LAE.CLIENTECODIGO "
        "WHERE LAE.EMPRESA = :EMPRESA AND (COALESCE(:ANO, 0) = 0 OR LAE.ANO = :ANO) AND "
        "CAST(LAE.FECHA AS DATE) BETWEEN COALESCE(:DESDE, CAST('0001-01-01' AS DATE)) AND "
        "COALESCE(:HASTA, CAST('9999-12-31' AS DATE)) ORDER BY LAE.ANO, LAE.SERIE, LAE.CODIGO").arg(tabla));
    const TAjustesEmpresa& a = sesion.Empresa();
    lista_.setParam(QStringLiteral("EMPRESA"), a.EmpresaCodigo);
    // Clients may be kept under another company's code. A setting above 0 names that company; with
    // 0 the clients are looked up under the notes' own company.
    lista_.setParam(QStringLiteral("EMPRESACLIENTES"), a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo);
    // The note's printable number, as its window and its printout show it.
    lista_.addCalculatedField({QStringLiteral("CODALBARAN"), db::FieldType::String, 40},
                              {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("CODIGO")}, [a](const db::RecordSet& r) -> QVariant {
        // The lambda holds its own copy of the company settings, so the number format stays as it
        // was when the list was built, even if the settings change while it is open.
        return FormatoCodigoFactura(int(r.asInt(QStringLiteral("ANO"))), r.asString(QStringLiteral("SERIE")),
                                    int(r.asInt(QStringLiteral("CODIGO"))), a.EmpresaFormatoFacturaPos1, a.EmpresaFormatoFacturaPos2,
                                    a.EmpresaFormatoFacturaPos3, a.EmpresaFormatoFacturaSeparador1, a.EmpresaFormatoFacturaSeparador2,
                                    a.EmpresaFacCodigoDigitosEjercicio, a.EmpresaFacCodigoDigitosNumero);
    });
    const struct { const char* campo; QString titulo; } titulos[] = {
        {"CODALBARAN", QStringLiteral("Albarán")}, {"FECHA", QStringLiteral("Fecha")}, {"HORA", QStringLiteral("Hora")}, {"OBSERVACIONES", QStringLiteral("Observaciones")},
        {"PRECIO", QStringLiteral("Precio")}, {"PRECIOTIPO", entrada ? QStringLiteral("Precio Tipo") : QStringLiteral("Tipo Precio")},
        {"PRECIOTOTAL", entrada ? QStringLiteral("Precio Total") : QStringLiteral("Total")},
        {"VIAJEANO", QStringLiteral("Viaje Año")}, {"VIAJECODIGO", QStringLiteral("Viaje Código")},
        {"CLIENTECODIGO", entrada ? QStringLiteral("Cód. Cliente") : QStringLiteral("Cod. Cliente")},
        {"NOMCLIENTE", QStringLiteral("Cliente")}, {"CLINIF", QStringLiteral("NIF Cliente")},
        {"FACTURAANO", QStringLiteral("Año Factura")}, {"FACTURASERIE", QStringLiteral("Serie Factura")},
        {"FACTURANUMERO", QStringLiteral("Número Factura")}, {"FECHAENTRADA", QStringLiteral("Fecha Entrada")},
        {"FECHASALIDA", QStringLiteral("Fecha Salida")}, {"FECHAPREVISTAENTREGA", QStringLiteral("Entrega Prevista")}};
    llenaAnos();
    // This first call opens lista_, because no records have been handed to the grid yet. It needs
    // the year box already filled, which is why llenaAnos comes before it.
    RefrescarRejilla();
    for (const auto& t : titulos) lista_.setLabel(QString::fromUtf8(t.campo), t.titulo);
    setRecords(&lista_, {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("CODIGO")});
    // The key columns are hidden, not left out of the SELECT: AlbaranesSeleccionados and the key
    // passed to editRecord and deleteRecord are read from them.
    for (const char* oculto : {"EMPRESA", "ANO", "SERIE", "CODIGO"})
        grid()->setColumnHidden(grid()->columnOf(QString::fromUtf8(oculto)), true);
    // moveSection works with visual positions while columnOf gives a column index, hence the
    // visualIndex conversion. The calculated number is not part of the SELECT's column order and
    // is brought to the front here.
    if (const int c = grid()->columnOf(QStringLiteral("CODALBARAN")); c >= 0)
        grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(c), 0);

    auto* menu = new QMenu(this);
    QAction* porDefecto = menu->addAction(QStringLiteral("Formato por defecto"));
    QAction* otros = menu->addAction(QStringLiteral("Otros formatos"));
    otros->setObjectName(QStringLiteral("actOtrosFormatos"));
    QAction* unSolo = menu->addAction(QStringLiteral("Imprimir en un solo documento"));
    connect(porDefecto, &QAction::triggered, this, &TfrmLogisticaAlbaranesPrincipal::Imprimir);
    connect(otros, &QAction::triggered, this, &TfrmLogisticaAlbaranesPrincipal::ImprimirOtrosFormatos);
    connect(unSolo, &QAction::triggered, this, &TfrmLogisticaAlbaranesPrincipal::ImprimirUnSoloDocumento);
    auto* albaranes = toolBar()->addAction(QStringLiteral("Imprimir albaranes"));
    albaranes->setObjectName(QStringLiteral("actImprimirAlbaranes"));
    albaranes->setMenu(menu);
    // Triggering the button itself does the same as the first entry of its menu.
    connect(albaranes, &QAction::triggered, this, &TfrmLogisticaAlbaranesPrincipal::Imprimir);
    auto* listados = toolBar()->addAction(QStringLiteral("Listados"));
    listados->setObjectName(QStringLiteral("actListados"));
    connect(listados, &QAction::triggered, this, &TfrmLogisticaAlbaranesPrincipal::Listados);

    const auto refresca = [this] { RefrescarRejilla(); };
    // activated fires only when the user picks a year, not on setCurrentIndex, so llenaAnos can
    // refill the box without reloading the list each time.
    connect(anos, &QComboBox::activated, this, refresca);
    connect(filtrarFecha, &QCheckBox::toggled, this, refresca);
    connect(desde, &QDateEdit::editingFinished, this, refresca);
    connect(hasta, &QDateEdit::editingFinished, this, refresca);
}

TfrmLogisticaAlbaranesPrincipal::~TfrmLogisticaAlbaranesPrincipal() = default;

void TfrmLogisticaAlbaranesPrincipal::llenaAnos()
{
    anos->clear();
    db::Transaction t(sesion_->Conexion(), db::Isolation::ReadCommitted);
    db::Query q(t, QStringLiteral("SELECT DISTINCT ANO FROM %1 WHERE EMPRESA = :EMPRESA ORDER BY ANO")
                       .arg(tipo_ == TipoAlbaran::Entrada ? QStringLiteral("LOGISTICAALBENTRADA") : QStringLiteral("LOGISTICAALBSALIDA")));
    q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    q.execute();
    while (q.next()) anos->addItem(q.field(0).asString());
    t.commit();
    const int ultimo = anos->count() - 1;
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : (ultimo >= 0 ? ultimo : anos->count() - 1));
}

void TfrmLogisticaAlbaranesPrincipal::RefrescarRejilla()
{
    // An inverted range is corrected by raising the end date: from the 10th to the 5th becomes
    // from the 10th to the 10th.
    if (hasta->date() < desde->date()) hasta->setDate(desde->date());
    const QString ano = anos->currentText();
    lista_.setParam(QStringLiteral("ANO"), ano != kTodos && ano.size() > 3 ? QVariant(ano.toInt()) : QVariant());
    lista_.setParam(QStringLiteral("DESDE"), filtrarFecha->isChecked() ? QVariant(desde->date()) : QVariant());
    lista_.setParam(QStringLiteral("HASTA"), filtrarFecha->isChecked() ? QVariant(hasta->date()) : QVariant());
    // records() is null only until the constructor calls setRecords. From then on the reload goes
    // through refresh, with the parameters just set.
    if (!records()) lista_.open(sesion_->Conexion());
    else refresh();
}

QList<TIdAlbaranLogistica> TfrmLogisticaAlbaranesPrincipal::AlbaranesSeleccionados() const
{
    // The row numbers are used directly as rows of lista_. With no selection and no current row
    // the result is empty, and the printing methods then return without doing anything.
    QList<int> filas = grid()->selectedRecordRows();
    if (filas.isEmpty() && lista_.currentRow() >= 0) filas << lista_.currentRow();
    const int e = lista_.fieldIndex(QStringLiteral("EMPRESA")), a = lista_.fieldIndex(QStringLiteral("ANO")),
              s = lista_.fieldIndex(QStringLiteral("SERIE")), c = lista_.fieldIndex(QStringLiteral("CODIGO")),
              cl = lista_.fieldIndex(QStringLiteral("CLIENTECODIGO"));
    QList<TIdAlbaranLogistica> ids;
    for (int f : filas)
        ids << TIdAlbaranLogistica{lista_.valueAt(f, e).toInt(), lista_.valueAt(f, a).toInt(), lista_.valueAt(f, s).toString(),
                                   lista_.valueAt(f, c).toInt(), lista_.valueAt(f, cl).toInt()};
    return ids;
}

void TfrmLogisticaAlbaranesPrincipal::Imprimir()
{
    TPedidoAlbaranes p;
    p.albaranes = AlbaranesSeleccionados();
    if (p.albaranes.isEmpty()) return;
    p.carpetaExportacion = sesion_->Empresa().RDPRutaInicialGestor;
    p.salida = p.albaranes.size() > 1 ? outDirectPrinter : outPrinterPreview;
    ImprimeAlbaranes(tipo_, sesion_->Conexion(), sesion_->Empresa(), p);
}

void TfrmLogisticaAlbaranesPrincipal::ImprimirUnSoloDocumento()
{
    TPedidoAlbaranes p;
    p.albaranes = AlbaranesSeleccionados();
    if (p.albaranes.isEmpty()) return;
    p.carpetaExportacion = sesion_->Empresa().RDPRutaInicialGestor;
    // One document for all the notes. The output is left at the request's default, whatever the
    // number of notes.
    p.combinar = true;
    ImprimeAlbaranes(tipo_, sesion_->Conexion(), sesion_->Empresa(), p);
}

void TfrmLogisticaAlbaranesPrincipal::ImprimirOtrosFormatos()
{
    TPedidoAlbaranes p;
    p.albaranes = AlbaranesSeleccionados();
    if (p.albaranes.isEmpty()) return;
    p.carpetaExportacion = sesion_->Empresa().RDPRutaInicialGestor;
    ISelectorInformes* selector = SelectorInformes();
    ISelectorInformes::Eleccion eleccion;
    // No picker installed, a cancelled picker or a negative model code ends the printing; model
    // code 0 is accepted.
    if (!selector || !selector->Lanza(sesion_->Conexion(), sesion_->EmpresaCodigo(), {TipoInformeFormato(tipo_)}, eleccion) ||
        eleccion.CodigoModelo < 0)
        return;
    p.modelo = eleccion.CodigoModelo;
    p.salida = p.albaranes.size() > 1 ? outDirectPrinter : outPrinterPreview;
    ImprimeAlbaranes(tipo_, sesion_->Conexion(), sesion_->Empresa(), p);
}

void TfrmLogisticaAlbaranesPrincipal::Listados()
{
    TfrmLogisticaAlbaranOpcionesListados d(tipo_, *sesion_, this);
    d.exec();
}

// Runs when the note window has saved. The years are read again because the note may be the first
// of its year; llenaAnos then makes its own selection, so the user's earlier choice is put back by
// its text. If that text is gone, the selection of llenaAnos stays. The last refresh gets the
// saved note's full key, the same four fields given to setRecords. A note outside the year or
// dates filtered does not appear.
void TfrmLogisticaAlbaranesPrincipal::alAceptar(int ano, const QString& serie, int codigo)
{
    const QString elegido = anos->currentText();
    llenaAnos();
    const int i = anos->findText(elegido);
    if (i >= 0) anos->setCurrentIndex(i);
    RefrescarRejilla();
    refresh({{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("ANO"), ano},
             {QStringLiteral("SERIE"), serie}, {QStringLiteral("CODIGO"), codigo}});
}

void TfrmLogisticaAlbaranesPrincipal::createRecord()
{
    if (QWidget* abierta = widgets::openWindow(NombreVentanaAlbaran(tipo_))) {
        widgets::bringToFront(abierta);
        return;
    }
    // The window may fail to open, so the callback is set only on a non-null result. Its first
    // argument is not used: alAceptar takes the company from the session.
    if (TfrmLogisticaAlbaran* w = AbreAlbaranLogistica(tipo_, *sesion_))
        w->OnAceptado = [this](int, int ano, const QString& serie, int codigo) { alAceptar(ano, serie, codigo); };
}

void TfrmLogisticaAlbaranesPrincipal::editRecord(const QVariantMap& key)
{
    if (QWidget* abierta = widgets::openWindow(NombreVentanaAlbaran(tipo_))) {
        widgets::bringToFront(abierta);
        return;
    }
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    // Note numbers start above 0, and a key without CODIGO converts to 0, so an empty list opens
    // nothing.
    if (codigo <= 0) return;
    if (TfrmLogisticaAlbaran* w = AbreAlbaranLogistica(tipo_, *sesion_, key.value(QStringLiteral("ANO")).toInt(),
                                                       key.value(QStringLiteral("SERIE")).toString(), codigo))
        w->OnAceptado = [this](int, int ano, const QString& serie, int c) { alAceptar(ano, serie, c); };
}

// For goods-out notes Enter is consumed here, before the base window can act on it. Other keys,
// and goods-in notes, follow the base behaviour.
bool TfrmLogisticaAlbaranesPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    if (tipo_ == TipoAlbaran::Salida && watched == grid() && event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) return true;
    }
    return widgets::ListWindow::eventFilter(watched, event);
}

void TfrmLogisticaAlbaranesPrincipal::closeEvent(QCloseEvent* e)
{
    // Not while a note window of the kind is open: that one comes forward instead.
    if (QWidget* abierta = widgets::openWindow(NombreVentanaAlbaran(tipo_))) {
        widgets::bringToFront(abierta);
        // Ignoring the event keeps this list alive, which the OnAceptado callback of the note
        // window depends on.
        e->ignore();
        return;
    }
    widgets::ListWindow::closeEvent(e);
}

void TfrmLogisticaAlbaranesPrincipal::deleteRecord(const QVariantMap& key)
{
    const bool entrada = tipo_ == TipoAlbaran::Entrada;
    if (!MensajePregunta(entrada ? QStringLiteral("¿Está seguro de que desea eliminar el albarán de entrada seleccionado?")
                                 : QStringLiteral("¿Está seguro de que desea eliminar el albarán de Salida seleccionado?"),
                         2, true))
        return;
    // Deletion goes through a module of its own, made just for this call. A refusal from the
    // module shows its own message, a database error is put into words first, and both leave the
    // list as it was; only a success reaches the refresh.
    try {
        TDMLogisticaAlbaranes dm(tipo_, sesion_->Conexion(), sesion_->Empresa());
        dm.Eliminar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(),
                    key.value(QStringLiteral("CODIGO")).toInt());
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return;
    } catch (const db::Error& e) {
        MensajeError((entrada ? QStringLiteral("Ha ocurrido un error eliminando el albarán de entrada: \r\n")
                              : QStringLiteral("Ha ocurrido un error eliminando el albarán de Salida: \r\n")) + TextoErrorBaseDatos(e), true);
        return;
    }
    refresh();
}

TfrmLogisticaAlbaranesPrincipal* AbreAlbaranesLogistica(TipoAlbaran tipo, TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmLogisticaAlbaranesPrincipal>(nombreVentana(tipo), [&] {
        auto* w = new TfrmLogisticaAlbaranesPrincipal(tipo, sesion);
        // Closing destroys the window, so the returned pointer is good only while the window stays
        // open.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasLogistica()
{
    // The openers look up DMPrincipal when they run, not when they are registered, so registration
    // may happen before there is a session. Without a main module they return nullptr. The kind is
    // captured by value because the loop variable is gone by then.
    for (TipoAlbaran tipo : {TipoAlbaran::Entrada, TipoAlbaran::Salida})
        widgets::registerOpener(nombreVentana(tipo), [tipo]() -> QWidget* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? AbreAlbaranesLogistica(tipo, dm->Contexto()) : nullptr;
        });
    for (TipoAlbaran tipo : {TipoAlbaran::Entrada, TipoAlbaran::Salida})
        widgets::registerOpener(NombreVentanaAlbaran(tipo), [tipo]() -> QWidget* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? AbreAlbaranLogistica(tipo, dm->Contexto()) : nullptr;
        });
    widgets::registerOpener(QStringLiteral("frmLogisticaPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreLogistica(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmLogisticaBultosEnStock"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreBultosEnStock(dm->Contexto()) : nullptr;
    });
    // The file window, on a new file.
    widgets::registerOpener(QStringLiteral("frmLogistica"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreFicheroLogistica(dm->Contexto()) : nullptr;
    });
}

} // namespace logistics
