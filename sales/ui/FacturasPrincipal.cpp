/*
 * Runs the invoice list of a company and the search dialog that finds one invoice in it. The list
 * window reads the year chosen in its combo into a record set shared by the grid, the footer, the
 * row colours and the selection; its toolbar actions take the selected invoices from there and
 * hand them to printing, file, tax, collection and remittance routines. Changes come back by
 * reading the list again and focusing the same key, since the rows are not patched in place. The
 * search dialog leaves its result in public fields, and the list then positions itself on that
 * invoice, widening to every year if needed. Creating, editing and deleting go through a single
 * invoice window, found by name, so an invoice already open blocks them.
 */
#include "sales/ui/FacturasPrincipal.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "accounting/sii/InformeSII.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/EstadoSII.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "core/Registro.h"
#include "core/Seguridad.h"
#include "db/Error.h"
#include "sales/BusquedaFacturas.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaCampos.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/UtilidadesInformes.h"
#include "output/ui/SalidaInformesQt.h"
#include "sales/ListaFacturas.h"
#include "sales/ui/CopiaFactura.h"
#include "sales/ui/ExportacionContable.h"
#include "sales/ui/FacturacionAlbaranes.h"
#include "sales/ui/FacturacionViajes.h"
#include "sales/ui/ListadosFacturas.h"
#include "treasury/ui/RemRemesa.h"
#include "sales/ui/VentanaFactura.h"
#include "widgets/GridView.h"
#include "widgets/GridViewsBand.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

// The year combos of both windows hold this text beside the numeric years, and it is recognised by
// comparing text, so the entry added and the value tested have to stay this one constant.
const QString kTodos = QStringLiteral("Todos");
const QString kVentanaFactura = QStringLiteral("frmFactura");
// Serves as the window's object name, as the name under which a single instance is kept and as the
// key of its registered opener.
const QString kVentanaLista = QStringLiteral("frmFacturasPrincipal");

// The field names match the key given to setRecords in the list, so the map can go straight to
// focusKey and editRecord; renaming one here would make those lookups miss.
QVariantMap clave(const TIdFactura& id)
{
    return {{QStringLiteral("SERIE"), id.Serie}, {QStringLiteral("ANO"), id.Ano}, {QStringLiteral("NUMERO"), id.Numero}};
}

} // namespace

// ---------------------------------------------------------------- search

TfrmFacturasBusqueda::TfrmFacturasBusqueda(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), buscaPor(new QComboBox(this)), anos(new QComboBox(this)), importeDesde(new QLineEdit(this)),
      importeHasta(new QLineEdit(this)), cliente(new widgets::TVelEditComboButton(this)), fechaDesde(new widgets::DateBox(this)), fechaHasta(new widgets::DateBox(this)),
      serie(new QLineEdit(this)), numero(new QLineEdit(this)), busqueda(new QLineEdit(this)), etiquetaBusqueda(new QLabel(this)),
      buscar(new QPushButton(QStringLiteral("Buscar"), this)), resultados(new widgets::GridView(this)), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmFacturasBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de facturas"));
    // The position of each entry is its meaning: muestraPanel and Buscar test the index, not the
    // text. Here 0 is the base amount, 1 customer, 2 date, 3 collection date, 4 number, 5 total, 6
    // due date and 7 concept, so inserting or sorting entries means renumbering both methods.
    buscaPor->addItems({QStringLiteral("Base imponible"), QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Fecha de cobro"),
                        QStringLiteral("Número"), QStringLiteral("Total"), QStringLiteral("Vencimiento"), QStringLiteral("Concepto")});
    // With no criterion chosen each panel stays hidden, and Buscar falls into its default branch,
    // which filters by the year alone.
    buscaPor->setCurrentIndex(-1);
    // A failed read is reported and the dialog still opens; the combo then offers just the entry
    // for every year.
    try {
        anos->addItems(AnosFacturas(sesion));
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    for (QDateEdit* d : {fechaDesde, fechaHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    fechaDesde->setDate(reloj::hoy().addDays(-30));
    fechaHasta->setDate(reloj::hoy());
    // The pattern lets an empty text through, so the number can be left out, but it sets no limit
    // on length; a number too big for an int is caught when Buscar converts it.
    numero->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), numero));
    cliente->setObjectName(QStringLiteral("dbedtCodigo"));
    // The record set is a member because the customer box keeps a pointer to it as its lookup and
    // needs it for as long as the dialog lives.
    clientes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    clientes_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaClientesEmpresa());
    try {
        clientes_.open(sesion.Conexion());
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    cliente->SetLookup(&clientes_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    cliente->SetIncrementalSearch(true);
    // The call that shows the customer search is held in a replaceable function. The click handler
    // reads it at the moment of the click, so a replacement set after construction takes effect.
    muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& d) { return d.exec() == QDialog::Accepted; };
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, [this] {
        masterdata::TDMClientes modulo(*sesion_);
        masterdata::TfrmClienteBusqueda b(modulo, this);
        // A code of zero or less means no customer was picked, and the box keeps what it had.
        if (muestraBusquedaCliente(b) && b.Codigo > 0) cliente->SetValue(QString::number(b.Codigo));
    });
    etiquetaBusqueda->setText(QStringLiteral("Concepto:"));

    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Buscar por:"), buscaPor);
    f->addRow(QStringLiteral("Año:"), anos);
    // Puts the label and its editor in the same panel list, so muestraPanel hides the two together
    // and no orphan label remains in the form.
    const auto fila = [&](const QString& etiqueta, QWidget* w, QList<QWidget*>& panel) {
        auto* l = new QLabel(etiqueta, this);
        f->addRow(l, w);
        panel << l << w;
    };
    fila(QStringLiteral("Desde:"), importeDesde, panelImportes_);
    fila(QStringLiteral("Hasta:"), importeHasta, panelImportes_);
    fila(QStringLiteral("Cliente:"), cliente, panelCliente_);
    fila(QStringLiteral("Desde:"), fechaDesde, panelFechas_);
    fila(QStringLiteral("Hasta:"), fechaHasta, panelFechas_);
    fila(QStringLiteral("Serie:"), serie, panelNumero_);
    fila(QStringLiteral("Número:"), numero, panelNumero_);
    f->addRow(etiquetaBusqueda, busqueda);
    panelBusqueda_ << etiquetaBusqueda << busqueda;
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addWidget(buscar);
    v->addWidget(resultados, 1);
    resultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resize(900, 520);
    // Called by hand because the index was set before the signal below is connected; without it
    // the fields of all the criteria would show at once.
    muestraPanel();

    connect(buscaPor, &QComboBox::currentIndexChanged, this, [this] { muestraPanel(); });
    // Typing one amount searches for exactly that amount: 150 in the lower box with the upper one
    // empty gives the range 150 to 150. An upper limit already written is kept, so changing the
    // lower one later does not move it.
    connect(importeDesde, &QLineEdit::editingFinished, this, [this] {
        if (importeHasta->text().isEmpty()) importeHasta->setText(importeDesde->text());
    });
    for (QLineEdit* e : {importeDesde, importeHasta, serie, numero, busqueda}) connect(e, &QLineEdit::returnPressed, this, [this] { Buscar(); });
    connect(buscar, &QPushButton::clicked, this, [this] { Buscar(); });
    // The row comes from the record set's own cursor, because a grid row need not have the same
    // number as its record; the clicked index serves when no records are bound yet.
    connect(resultados, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        Elige(resultados->records() ? resultados->records()->currentRow() : i.row());
    });
}

// Shows the fields of the chosen criterion and drops the previous results, which answered another
// question. Amount boxes serve base and total (0 and 5), and the two dates serve invoice,
// collection and due date (2, 3 and 6); Buscar decides which filter they feed.
void TfrmFacturasBusqueda::muestraPanel()
{
    resultados_.close();
    const int c = buscaPor->currentIndex();
    for (QWidget* w : panelImportes_) w->setVisible(c == 0 || c == 5);
    for (QWidget* w : panelCliente_) w->setVisible(c == 1);
    for (QWidget* w : panelFechas_) w->setVisible(c == 2 || c == 3 || c == 6);
    for (QWidget* w : panelNumero_) w->setVisible(c == 4);
    for (QWidget* w : panelBusqueda_) w->setVisible(c == 7);
}

// Builds a filter from the visible criterion plus the year and runs it. Input that cannot be read
// and a query that fails end alike: results closed, one notice, false returned and the dialog left
// open for another try.
bool TfrmFacturasBusqueda::Buscar()
{
    resultados_.close();
    TFiltroBusquedaFacturas f;
    bool ok = true;
    if (anos->currentText() != kTodos) f.ano = anos->currentText().toInt(&ok);
    // Clears the shared flag on a bad amount and never sets it again, so a readable upper limit
    // cannot hide an unreadable lower one.
    const auto importe = [&ok](const QLineEdit* e) -> QVariant {
        const std::optional<Currency> v = Currency::parseDisplay(e->text().trimmed().toStdString());
        if (!v) ok = false;
        return v ? QVariant::fromValue(*v) : QVariant();
    };
    switch (buscaPor->currentIndex()) {
    case 0:
        f.baseDesde = importe(importeDesde);
        f.baseHasta = importe(importeHasta);
        break;
    case 5:
        f.totalDesde = importe(importeDesde);
        f.totalHasta = importe(importeHasta);
        break;
    case 1: {
        // Converted through a flag of its own, since toInt writes its result into the flag it is
        // given and would replace an earlier failure with success.
        bool esCodigo = false;
        const int c = cliente->Value().trimmed().toInt(&esCodigo);
        ok = ok && esCodigo;
        f.cliente = c;
        break;
    }
    case 2:
        f.fechaDesde = fechaDesde->date();
        f.fechaHasta = fechaHasta->date();
        break;
    case 3:
        f.cobroDesde = fechaDesde->date();
        f.cobroHasta = fechaHasta->date();
        break;
    case 6:
        f.vencimientoDesde = fechaDesde->date();
        f.vencimientoHasta = fechaHasta->date();
        break;
    case 4:
        // An empty series or number leaves its filter unset, so either can be searched for alone.
        if (!serie->text().trimmed().isEmpty()) f.serie = serie->text().trimmed();
        // The validator already limits the text to digits, so what fails here is size: 99999999999
        // does not fit an int and ends in the notice.
        if (!numero->text().isEmpty()) f.numero = numero->text().toInt(&ok);
        break;
    case 7:
        f.concepto = busqueda->text();
        break;
    default:
        break;
    }
    try {
        // The empty exception carries no text; it just takes bad input to the same handler as a
        // failed query.
        if (!ok) throw EVelmora(QString());
        BuscaFacturas(*sesion_, f, resultados_);
    } catch (const std::exception&) {
        resultados_.close();
        MensajeAviso(QStringLiteral("Debe introducir valores adecuados para realizar la búsqueda."), true);
        return false;
    }
    // Done on the first successful search only. The captions and the binding stay with the record
    // set, and later searches reopen that same object under the grid.
    if (!resultados->records()) {
        const struct {
            const char *campo, *titulo;
        } titulos[] = {{"CLINIFCIF", "NIF"}, {"CLICODIGO", "Cod. cliente"}, {"CLIRAZONSOCIAL", "Razón social"},
                       {"BASEIMPONIBLE", "Base imponible"}, {"TOTAL", "Total"}, {"FECHACOBRO", "Fecha cobro"},
                       {"FECHAVENCIMIENTO", "Vencimiento"}};
        for (const auto& t : titulos) resultados_.setLabel(QString::fromLatin1(t.campo), QString::fromUtf8(t.titulo));
        resultados->setRecords(&resultados_);
        const int nombre = resultados->columnOf(QStringLiteral("NOMBRECLIENTE"));
        if (nombre >= 0) resultados->setColumnHidden(nombre, true);
    }
    return true;
}

// Copies the row into the public fields before accepting, so the caller can read them once the
// dialog has closed. A row outside the results, or closed results, does nothing and keeps the
// dialog open.
void TfrmFacturasBusqueda::Elige(int fila)
{
    const db::RecordSet& r = resultados_;
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount()) return;
    const auto v = [&](const char* c) { return r.valueAt(fila, r.fieldIndex(QString::fromLatin1(c))); };
    FacturaSeleccionada = {v("ANO").toInt(), v("SERIE").toString(), v("NUMERO").toInt()};
    CliCodigo = v("CLICODIGO").toInt();
    CliRazonSocial = v("CLIRAZONSOCIAL").toString();
    BaseImponible = ImporteDe(v("BASEIMPONIBLE"));
    Total = ImporteDe(v("TOTAL"));
    accept();
}

// ---------------------------------------------------------------- list

TfrmFacturasPrincipal::TfrmFacturasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion)
{
    setObjectName(kVentanaLista);
    setWindowTitle(QStringLiteral("Facturas"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // The cast is unchecked: it relies on the base window having installed a QVBoxLayout in its
    // constructor. The position matters too, as the views band is inserted at 2, right after this
    // row.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    // The years have to be filled before the list is opened, because abre takes the year from the
    // text of the combo.
    llenaAnos();
    abre();
    // This one table gives the captions, the set of columns shown at first and their order from
    // left to right. Fields absent from it are hidden, not removed, so the code can still read
    // them. The names are compared exactly, capitals included.
    const struct {
        const char *campo, *titulo;
    } columnas[] = {{"ANO", "Año"}, {"SERIE", "Serie"}, {"NUMERO", "Número"}, {"FECHA", "Fecha"}, {"CLIRAZONSOCIAL", "Razón social"},
                    {"BASEIMPONIBLE", "Base imp."}, {"IVATOTAL", "IVA total"}, {"TOTAL", "Total"}, {"PAGADO", "Cobrado"},
                    {"ASIENTO", "Asiento"}, {"FORMAPAGOTEXTO", "Forma de pago"}, {"FECHAVENCIMIENTO", "Vto. teórico"},
                    {"FECHAENVIO", "Envío"}, {"VIAJES", "Transportes facturados"}, {"SIIESTADOREGISTRO", "SII: Estado"},
                    {"Incidencias", "Incidencias"}};
    lista_.setLabel(QStringLiteral("CLICODIGO"), QStringLiteral("Cód. Cliente"));
    lista_.setLabel(QStringLiteral("CLIDIRECCION"), QStringLiteral("Domicilio"));
    lista_.setLabel(QStringLiteral("TotalPendiente"), QStringLiteral("Pendiente"));
    lista_.setLabel(QStringLiteral("TOTALPAGADO"), QStringLiteral("Total cobrado"));
    for (const auto& c : columnas) lista_.setLabel(QString::fromLatin1(c.campo), QString::fromUtf8(c.titulo));
    // Invoices are identified by series, year and number together; a number alone repeats across
    // series and years.
    setRecords(&lista_, {QStringLiteral("SERIE"), QStringLiteral("ANO"), QStringLiteral("NUMERO")});
    // Layout and named views stored as "frmFacturasPrincipal.cxvwFacturas"; the views band
    // below the years.
    grid()->setObjectName(QStringLiteral("cxvwFacturas"));
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, enableViews(&sesion));
    for (int c = 0; c < lista_.fieldCount(); ++c) {
        const QString nombre = lista_.fieldDef(c).name;
        bool visible = false;
        for (const auto& t : columnas) visible = visible || nombre == QLatin1String(t.campo);
        const int col = grid()->columnOf(nombre);
        if (col >= 0) grid()->setColumnHidden(col, !visible);
    }
    // Works from left to right, so the places before i are already settled and a move disturbs
    // only those from i on. If "FECHA" stands at 7 when i is 3, it goes to 3 and the columns at 3
    // to 6 shift to 4 to 7. A column the grid lacks is skipped.
    for (int i = 0; i < int(std::size(columnas)); ++i) {
        const int col = grid()->columnOf(QString::fromLatin1(columnas[i].campo));
        const int visual = grid()->horizontalHeader()->visualIndex(col);
        if (col >= 0 && visual != i) grid()->horizontalHeader()->moveSection(visual, i);
    }
    grid()->setTextColumn(QStringLiteral("SIIESTADOREGISTRO"), TextosEstadoSII());
    // The view does not take ownership of a delegate, so the window is given as its parent to free
    // it.
    if (const int col = grid()->columnOf(QStringLiteral("FechaLimiteCobro")); col >= 0)
        grid()->setItemDelegateForColumn(col, new TDelegadoLimiteCobro(*grid(), lista_, this));
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The footer's exact figures read every row: they come once the first screen is painted.
    grid()->viewport()->installEventFilter(this);
    // The main window is looked up on each call, so colours changed in its options show at the
    // next paint, and the default styles stand in while there is no main window.
    grid()->setRowStyle([](const db::RecordSet& r, int fila) {
        const TfrmPrincipal* principal = FrmPrincipal();
        static const TEstilosPrincipal defecto;
        // Today only tells a paid invoice on a portfolio instrument apart; the clock is read
        // for those rows alone (a row's style is asked for every cell painted or measured).
        const int pagado = r.fieldIndex(QStringLiteral("PAGADO")), cartera = r.fieldIndex(QStringLiteral("MEDIOPAGOCARTERA"));
        // Both conditions are needed: a row with PAGADO "T" and MEDIOPAGOCARTERA 1 gets today's
        // date, while one with "T" and 0 gets an invalid date.
        const bool conFecha = pagado >= 0 && cartera >= 0 && r.valueAt(fila, pagado).toString() == QLatin1String("T")
                              && r.valueAt(fila, cartera).toInt() == 1;
        return EstiloFila(principal ? principal->Estilos : defecto, r, fila, conFecha ? reloj::hoy() : QDate());
    });

    auto* menuNuevo = new QMenu(this);
    abono = menuNuevo->addAction(QStringLiteral("Abono"));
    abono->setObjectName(QStringLiteral("actAbono"));
    rectificativa = menuNuevo->addAction(QStringLiteral("Rectificativa"));
    rectificativa->setObjectName(QStringLiteral("actRectificativa"));
    transportes = new QAction(QStringLiteral("Transportes"), menuNuevo);
    transportes->setObjectName(QStringLiteral("actFacturarViajes"));
    // Inserted before the credit note so that it heads the menu, although the other action was
    // created first.
    menuNuevo->insertAction(abono, transportes);
    logistica = menuNuevo->addAction(QStringLiteral("Logística"));
    logistica->setObjectName(QStringLiteral("actFacturarLogistica"));
    albaranes = menuNuevo->addAction(QStringLiteral("Albaranes"));
    albaranes->setObjectName(QStringLiteral("actFacturarAlbaranes"));
    nuevo->setMenu(menuNuevo);
    connect(abono, &QAction::triggered, this, [this] { NuevoAbono(); });
    connect(rectificativa, &QAction::triggered, this, [this] { NuevaRectificativa(); });
    // The invoicing runs are modal; what they invoiced is listed afterwards.
    connect(transportes, &QAction::triggered, this, [this] {
        // Modal over the list without blocking: the list is read again when it closes.
        AbreFacturarViajes(*sesion_, this);
        // The opener returns nothing, so the window it made is found among the direct children of
        // this one; the last is the newest. The list is refreshed from its finished signal because
        // at this point the run has only just begun.
        const QList<TfrmFacturarViajes*> runs = findChildren<TfrmFacturarViajes*>(QString(), Qt::FindDirectChildrenOnly);
        if (!runs.isEmpty()) connect(runs.last(), &QDialog::finished, this, [this] { RefrescaGrid(); });
    });
    connect(logistica, &QAction::triggered, this, [this] {
        AbreFacturarLogistica(*sesion_, this);
        RefrescaGrid();
    });
    connect(albaranes, &QAction::triggered, this, [this] {
        AbreFacturarAlbaranes(*sesion_, this);
        RefrescaGrid();
    });

    buscar = toolBar()->addAction(QStringLiteral("Buscar"));
    buscar->setObjectName(QStringLiteral("actBuscar"));
    // Kept as a replaceable function, read at the time of the click, so the search can be answered
    // without showing a dialog.
    muestraBusqueda = [](TfrmFacturasBusqueda& d) { return d.exec() == QDialog::Accepted; };
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmFacturasBusqueda d(*sesion_, this);
        // An accepted dialog without a valid invoice number counts as nothing found.
        if (!muestraBusqueda(d) || d.FacturaSeleccionada.Numero <= 0) return;
        if (!Reposiciona(d.FacturaSeleccionada)) return;
        // The company option with value 1 also opens the invoice found. The check for an open
        // window comes first because editRecord would otherwise just bring that other invoice to
        // the front.
        if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1 && !recordWindow()) editRecord(clave(d.FacturaSeleccionada));
    });
    imprimir = toolBar()->addAction(QStringLiteral("Imprimir"));
    imprimir->setObjectName(QStringLiteral("actImprimir"));
    auto* menuImprimir = new QMenu(this);
    imprimirDefecto = menuImprimir->addAction(QStringLiteral("Formato por defecto"));
    imprimirDefecto->setObjectName(QStringLiteral("actImprimirDefecto"));
    imprimirOtros = menuImprimir->addAction(QStringLiteral("Otros formatos"));
    imprimirOtros->setObjectName(QStringLiteral("actImprimirOtros"));
    imprimirUnSolo = menuImprimir->addAction(QStringLiteral("Imprimir en un solo documento"));
    imprimirUnSolo->setObjectName(QStringLiteral("actImprimirUnSolo"));
    imprimir->setMenu(menuImprimir);
    // Several invoices go straight to the printer; one is previewed.
    auto destinoImpresion = [this] { return FacturasSeleccionadas().size() > 1 ? outDirectPrinter : outPrinterPreview; };
    // Model 0 asks for the default format. The destination is worked out when the action fires, so
    // it follows the selection of that moment; the lambda is copied into the button and its first
    // menu entry, which therefore do the same.
    auto porDefecto = [this, destinoImpresion] { ImprimirFacturas(0, destinoImpresion(), false, sesion_->Empresa().RDPRutaInicialGestor); };
    connect(imprimir, &QAction::triggered, this, porDefecto);
    connect(imprimirDefecto, &QAction::triggered, this, porDefecto);
    connect(imprimirOtros, &QAction::triggered, this, [this, destinoImpresion] {
        // A negative model means the choice was cancelled, while 0 is a valid model, hence the
        // test for zero or more.
        const int m = EligeModelo();
        if (m >= 0) ImprimirFacturas(m, destinoImpresion(), false, sesion_->Empresa().RDPRutaInicialGestor);
    });
    // The combined document is previewed however many invoices are selected, unlike the separate
    // ones.
    connect(imprimirUnSolo, &QAction::triggered, this, [this] {
        const int m = EligeModelo();
        if (m >= 0) ImprimirFacturas(m, outPrinterPreview, true, sesion_->Empresa().RDPRutaInicialGestor);
    });
    ticket = toolBar()->addAction(QStringLiteral("Ticket"));
    ticket->setObjectName(QStringLiteral("actTicket"));
    connect(ticket, &QAction::triggered, this, [this] { ImprimirTickets(); });
    email = toolBar()->addAction(QStringLiteral("Email"));
    email->setObjectName(QStringLiteral("actEmail"));
    // ImprimirFacturas lets errors through, so they are caught here, where the message can say
    // that it was the e-mail that failed.
    connect(email, &QAction::triggered, this, [this] {
        try {
            ImprimirFacturas(0, outEmail, false);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error enviando el e-mail:\r\n") + QString::fromUtf8(e.what()), true);
        }
    });
    pdf = toolBar()->addAction(QStringLiteral("PDF"));
    pdf->setObjectName(QStringLiteral("actPDF"));
    auto* menuPdf = new QMenu(this);
    pdfDefecto = menuPdf->addAction(QStringLiteral("Formato por defecto"));
    pdfDefecto->setObjectName(QStringLiteral("actPDFDefecto"));
    pdfUnSolo = menuPdf->addAction(QStringLiteral("Imprimir en un solo documento"));
    pdfUnSolo->setObjectName(QStringLiteral("actPDFUnSolo"));
    pdfOtros = menuPdf->addAction(QStringLiteral("Otros formatos"));
    pdfOtros->setObjectName(QStringLiteral("actPDFOtros"));
    pdf->setMenu(menuPdf);
    // The PDF files go to a folder the user picks; the model is the PDF model of each invoice's
    // series unless another is chosen.
    auto carpetaPdf = [this] {
        return Dialogos().folderName(QStringLiteral("Selecciona carpeta para PDF"), sesion_->Empresa().RDPRutaInicialGestor);
    };
    // An empty folder name means the dialog was cancelled, and nothing is produced.
    auto pdfPorDefecto = [this, carpetaPdf] {
        const QString carpeta = carpetaPdf();
        if (!carpeta.isEmpty()) ImprimirFacturas(0, outPDF, false, carpeta);
    };
    connect(pdf, &QAction::triggered, this, pdfPorDefecto);
    connect(pdfDefecto, &QAction::triggered, this, pdfPorDefecto);
    connect(pdfUnSolo, &QAction::triggered, this, [this, carpetaPdf] {
        const QString carpeta = carpetaPdf();
        if (!carpeta.isEmpty()) ImprimirFacturas(0, outPDF, true, carpeta);
    });
    // The model is asked for before the folder, and cancelling either one stops the action.
    connect(pdfOtros, &QAction::triggered, this, [this, carpetaPdf] {
        const int m = EligeModelo();
        if (m < 0) return;
        const QString carpeta = carpetaPdf();
        if (!carpeta.isEmpty()) ImprimirFacturas(m, outPDF, false, carpeta);
    });
    guardar = toolBar()->addAction(QStringLiteral("Guardar"));
    guardar->setObjectName(QStringLiteral("actGuardar"));
    // The selection is checked before asking for a name, so nobody picks a file for nothing. The
    // filter picked in the dialog is not passed on: GuardarFicheros goes by the extension of the
    // name.
    connect(guardar, &QAction::triggered, this, [this] {
        if (FacturasSeleccionadas().isEmpty()) return;
        const QString fichero = Dialogos().saveFileName(
            QStringLiteral("Guardar facturas"), QDir(sesion_->Empresa().RutaDocumentosEDI).filePath(QStringLiteral("Factura.xlsx")),
            QStringLiteral("Documento Excel (*.xlsx);;Ficheros de texto EDIFACT (*.edi);;PDF + Fichero EDIFACT (*.edi + *.pdf)"));
        if (!fichero.isEmpty()) GuardarFicheros(fichero);
    });
    // The grid's own print is "Rejilla" here; "Imprimir" prints the invoices.
    widgets::ListWindow::imprimir->setText(QStringLiteral("Rejilla"));
    cobro = new QAction(QStringLiteral("Cobro"), this);
    cobro->setObjectName(QStringLiteral("actCobro"));
    // Placed by reference to an action already on the bar, so guardar must exist by now. The
    // remittance is later inserted before guardar as well, which leaves the order collection,
    // remittance, save.
    toolBar()->insertAction(guardar, cobro);
    toolBar()->insertSeparator(cobro);
    connect(cobro, &QAction::triggered, this, [this] { Cobro(); });
    sii = toolBar()->addAction(QStringLiteral("SII AEAT"));
    sii->setObjectName(QStringLiteral("actSII"));
    connect(sii, &QAction::triggered, this, [this] { InformarSII(); });
    copiar = new QAction(QStringLiteral("Copiar"), this);
    copiar->setObjectName(QStringLiteral("actCopiar"));
    toolBar()->insertAction(buscar, copiar);
    connect(copiar, &QAction::triggered, this, [this] {
        const QList<TIdFactura> ids = FacturasSeleccionadas();
        if (ids.isEmpty()) return;
        MuestraCopiaFacturas(*sesion_, ids, this);
        RefrescaGrid();
    });
    listados = new QAction(QStringLiteral("Listados"), this);
    listados->setObjectName(QStringLiteral("actListados"));
    toolBar()->insertAction(email, listados);
    connect(listados, &QAction::triggered, this, [this] { MuestraListadosFacturas(*sesion_, this); });
    remesa = new QAction(QStringLiteral("Remesa"), this);
    remesa->setObjectName(QStringLiteral("actRemesa"));
    toolBar()->insertAction(guardar, remesa);
    connect(remesa, &QAction::triggered, this, [this] {
        const QList<TIdFactura> ids = FacturasSeleccionadas();
        if (ids.isEmpty()) return;
        // The refresh is passed as a callback, to run when the remittance reports back and not as
        // soon as this call returns.
        treasury::RemesaFacturas(*sesion_, ids, this, [this](const QVariant&) { RefrescaGrid(); });
    });
    contasol = toolBar()->addAction(QStringLiteral("Contasol"));
    contasol->setObjectName(QStringLiteral("actContasol"));
    connect(contasol, &QAction::triggered, this, [this] {
        bool ok = false;
        const int ano = anos->currentText().toInt(&ok);
        AbreExportacionContasol(*sesion_, ok ? QVariant(ano) : QVariant(), this);
    });
    // Another year starts at its first invoice: keeping the focused one could read every row first.
    connect(anos, &QComboBox::activated, this, [this] { abre(); });
    if (lista_.rowCount() > 0) lista_.first();
}

TfrmFacturasPrincipal::~TfrmFacturasPrincipal() = default;

// Waits for the first paint of the grid and queues the footer with a zero timer, so that it runs
// after the paint event has finished. Several paints may queue it before the first call runs, so
// ponPie tests the flag again. The event itself is passed on untouched.
bool TfrmFacturasPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    if (!pie_ && grid() && watched == grid()->viewport() && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &TfrmFacturasPrincipal::ponPie);
    return widgets::ListWindow::eventFilter(watched, event);
}

void TfrmFacturasPrincipal::ponPie()
{
    if (pie_) return;
    // Set before the footer is built, so a repaint it causes does not queue another one.
    pie_ = true;
    using K = widgets::FooterSummary::Kind;
    QList<widgets::FooterSummary> pie{{QStringLiteral("NUMERO"), K::Count, QStringLiteral("Facturas: "), 0}};
    for (const char* c : {"BASEIMPONIBLE", "IVATOTAL", "TOTAL", "TOTALPAGADO", "IRPFTOTAL", "TOTALSUPLIDO", "TotalPendiente"})
        pie << widgets::FooterSummary{QString::fromLatin1(c), K::Sum, {}, 2};
    // The pending amount the list calculates, for the database.
    pie.last().sqlValue = QStringLiteral("COALESCE(TOTAL, 0) - COALESCE(TOTALPAGADO, 0)");
    // The figures read the invoices alone under the list's own conditions, without its lookups.
    grid()->setFooterStatement(SentenciaPieListaFacturas);
    // Faster still: the invoices and their collections summed apart.
    grid()->setFooterSources(FuentesPieListaFacturas);
    // The statement and the sources are given first, so they are in place when the summaries
    // arrive.
    grid()->setFooter(pie);
}

// Borrows the grid and the record set without owning them; both must be alive whenever a cell is
// painted.
TDelegadoLimiteCobro::TDelegadoLimiteCobro(const widgets::GridView& grid, const db::RecordSet& lista, QObject* parent)
    : QStyledItemDelegate(parent), grid_(&grid), lista_(&lista)
{
}

// Marks the collection limit of invoices collected after it. The base call has to come first,
// because it fills in the option and would overwrite the font and colours set below.
void TDelegadoLimiteCobro::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The index counts grid rows while the record set has its own order, so the row is translated
    // before reading values; using index.row() directly would mark the wrong invoice in a sorted
    // grid.
    const int fila = grid_->recordRowAt(index.row());
    const int limite = lista_->fieldIndex(QStringLiteral("FechaLimiteCobro")), cobro = lista_->fieldIndex(QStringLiteral("FECHACOBRO"));
    if (fila < 0 || fila >= lista_->rowCount() || limite < 0 || cobro < 0) return;
    if (!CobradaFueraDePlazo(lista_->valueAt(fila, limite), lista_->valueAt(fila, cobro))) return;
    const TfrmPrincipal* principal = FrmPrincipal();
    static const TEstilosPrincipal defecto;
    // The reference stays valid because both alternatives outlive the call: the styles of the main
    // window or the static default.
    const TEstiloCelda& e = (principal ? principal->Estilos : defecto).cxstyleNegritaRojo;
    // Each attribute is applied only when the style defines it, so what it leaves open keeps the
    // look the option already had.
    if (e.Negrita) option->font.setBold(true);
    if (e.Texto.isValid()) option->palette.setColor(QPalette::Text, e.Texto);
    if (e.Fondo.isValid()) option->backgroundBrush = QBrush(e.Fondo);
}

// Turns the payment state of a row into its colours. The date may be invalid: the caller supplies
// today just for rows paid on a portfolio instrument. A state that is neither pending nor paid
// takes the portfolio style.
widgets::RowStyle TfrmFacturasPrincipal::EstiloFila(const TEstilosPrincipal& estilos, const db::RecordSet& r, int fila, const QDate& hoy)
{
    // A field missing from the record set reads as a null value, so the style can still be worked
    // out.
    const auto v = [&](const char* c) {
        const int i = r.fieldIndex(QString::fromLatin1(c));
        return i < 0 ? QVariant() : r.valueAt(fila, i);
    };
    const EstadoCobroFactura estado = EstadoCobro(v("PAGADO").toString(), v("MEDIOPAGOCARTERA"), v("MAXNEGOCIACION"), hoy);
    const TEstiloCelda& e = estado == EstadoCobroFactura::Pendiente ? estilos.cxstyleFacPendiente
        : estado == EstadoCobroFactura::Pagada                     ? estilos.cxstyleFacPagada
                                                                   : estilos.cxstyleFacCartera;
    return {e.Fondo, e.Texto, e.Negrita};
}

// Refills the years and keeps the choice. The text has to be read before clear empties the combo;
// on the first call it is empty and the current year is used.
void TfrmFacturasPrincipal::llenaAnos()
{
    const QString elegido = anos->currentText();
    anos->clear();
    QStringList lista;
    try {
        lista = AnosFacturas(*sesion_);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    anos->addItems(lista);
    anos->addItem(kTodos);
    int i = anos->findText(elegido.isEmpty() ? QString::number(reloj::hoy().year()) : elegido);
    if (i < 0) i = lista.isEmpty() ? 0 : int(lista.size()) - 1;
    anos->setCurrentIndex(i);
}

// Reads the list for the text in the combo and the session's branch. Database errors are shown
// here and not passed on, so callers continue with whatever state the list was left in.
void TfrmFacturasPrincipal::abre()
{
    try {
        AbreListaFacturas(*sesion_, lista_, anos->currentText(), sesion_->Delegacion);
        // A year (not "Todos") reports the gaps in its numbering.
        bool esAno = false;
        const int ano = anos->currentText().toInt(&esAno);
        // The length test leaves out short numbers: "2024" is checked for gaps, "24" is not.
        if (esAno && anos->currentText().size() > 3) InformaSaltosNumeracionFacturas(*sesion_, ano);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
}

// The focused key is saved first because reopening moves the cursor. If that invoice no longer
// exists, for instance after deleting it, the failed focus is ignored and the list stays where it
// opened.
void TfrmFacturasPrincipal::RefrescaGrid()
{
    const QVariantMap actual = currentKey();
    llenaAnos();
    abre();
    if (!actual.isEmpty()) focusKey(actual);
}

// Without a selection the current row stands in for it, so actions work on the focused invoice.
// The result is empty only when there is no such row either, and the actions treat that as nothing
// to do. The rows are record rows, already translated from the grid's order.
QList<TIdFactura> TfrmFacturasPrincipal::FacturasSeleccionadas() const
{
    const db::RecordSet& l = lista_;
    QList<int> filas = grid()->selectedRecordRows();
    if (filas.isEmpty() && l.isOpen() && l.currentRow() >= 0) filas << l.currentRow();
    const int a = l.fieldIndex(QStringLiteral("ANO")), s = l.fieldIndex(QStringLiteral("SERIE")), n = l.fieldIndex(QStringLiteral("NUMERO"));
    QList<TIdFactura> ids;
    for (int f : filas) ids << TIdFactura{l.valueAt(f, a).toInt(), l.valueAt(f, s).toString(), l.valueAt(f, n).toInt()};
    return ids;
}

bool TfrmFacturasPrincipal::Reposiciona(const TIdFactura& id)
{
    if (!focusKey(clave(id))) {
        anos->setCurrentIndex(anos->findText(kTodos));
        abre();
        if (!focusKey(clave(id))) {
            MensajeAviso(QStringLiteral("No se ha podido reposicionar en la factura buscada."), true);
            return false;
        }
    }
    // The previous selection is cleared so that the next action applies to this invoice alone.
    grid()->clearSelection();
    grid()->selectRow(grid()->currentIndex().row());
    return true;
}

// Writes each selected invoice to a file name derived from the one given and returns how many
// invoices were completed, not how many files: three invoices saved as PDF plus EDIFACT make six
// files and return 3.
int TfrmFacturasPrincipal::GuardarFicheros(const QString& fichero)
{
    const QList<TIdFactura> ids = FacturasSeleccionadas();
    if (ids.isEmpty()) return 0;
    const QString sufijo = QFileInfo(fichero).suffix().toLower();
    // The extension decides, whatever its case: "Factura.XLSX" gives 1, "Factura.edi" gives 2, and
    // anything else, such as "Factura.pdf" or a name without extension, gives 3, the pair of
    // files.
    const int filtro = sufijo == QLatin1String("xlsx") ? 1 : sufijo == QLatin1String("edi") ? 2 : 3;
    const QString extensionEdi = filtro == 3 && sufijo != QLatin1String("edi") ? QStringLiteral(".edi") : QString();
    int escritas = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const TIdFactura& id : ids) {
        // Starts as false for each invoice, so one that throws is not counted, and since the
        // handlers are inside the loop the rest are still written.
        bool ok = false;
        try {
            // In the last branch the EDIFACT file is attempted only after its PDF succeeded, and
            // the invoice counts only if both did.
            if (filtro == 1)
                ok = GeneraExcelFactura(*sesion_, id, FicheroFacturaNumerado(fichero, id.Ano, id.Serie, id.Numero));
            else if (filtro == 2)
                ok = GeneraEDIFACTFactura(*sesion_, id, FicheroFacturaNumerado(fichero, id.Ano, id.Serie, id.Numero));
            else
                ok = GeneraPDFFactura(*sesion_, id, FicheroFacturaNumerado(fichero, id.Ano, id.Serie, id.Numero, QStringLiteral(".pdf")))
                    && GeneraEDIFACTFactura(*sesion_, id, FicheroFacturaNumerado(fichero, id.Ano, id.Serie, id.Numero, extensionEdi));
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error informando la factura: \r\n") + TextoErrorBaseDatos(e), true);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error informando la factura: \r\n") + QString::fromUtf8(e.what()), true);
        }
        if (ok) ++escritas;
    }
    QApplication::restoreOverrideCursor();
    // The success message needs every invoice written; after a partial run it is left out and the
    // returned count tells the difference.
    if (escritas == ids.size())
        MensajeInformacion(filtro == 1   ? QStringLiteral("Las facturas han sido guardadas en formato Excel correctamente.")
                           : filtro == 2 ? QStringLiteral("Las facturas han sido guardadas en formato EDIFACT correctamente.")
                                         : QStringLiteral("Las facturas han sido guardadas en formato PDF + EDIFACT correctamente."),
                           true);
    RefrescaGrid();
    return escritas;
}

// Sends the selection to the given destination and returns the number of invoices done, 0 with
// nothing selected. A model of 0 stands for the default format, and combinar joins the invoices in
// one document.
int TfrmFacturasPrincipal::ImprimirFacturas(int modelo, TVelOutputPrinter destino, bool combinar, const QString& ruta)
{
    const QList<TIdFactura> facturas = FacturasSeleccionadas();
    if (facturas.isEmpty()) return 0;
    // The preview's e-mail: the e-mail window on the invoicing account (the automatic one when
    // the company e-mails invoices so and the printer was e-mailing).
    auto correoVista = [this](TVelMultiprint& p) {
        const TAjustesEmpresa& e = sesion_->Empresa();
        // Both conditions must hold: a company set to "AUTOMATICO" whose output was a printer
        // preview still uses the ordinary account.
        const bool automatico = e.EmpresaUsoEmailFacturacion == QLatin1String("AUTOMATICO") && p.OutputPrinter == outEmail;
        EnviaVistaPorCorreo(p, *sesion_, automatico ? e.EmailConfigFacturacionAutomatico : e.EmailConfigFacturacion,
                            QApplication::activeWindow());
    };
    const int hechas = ImprimeFacturas(*sesion_, facturas, modelo, 0, ruta, QString(), destino, combinar, correoVista);
    // The sending date shows in the list.
    if (destino == outEmail && hechas > 0) RefrescaGrid();
    return hechas;
}

// Returns the chosen model, or -1 when there is no selector installed or the user cancels; callers
// test for a negative value before printing.
int TfrmFacturasPrincipal::EligeModelo()
{
    ISelectorInformes* selector = SelectorInformes();
    ISelectorInformes::Eleccion eleccion;
    if (!selector || !selector->Lanza(sesion_->Conexion(), sesion_->EmpresaCodigo(), {1}, eleccion)) return -1;
    return eleccion.CodigoModelo;
}

int TfrmFacturasPrincipal::ImprimirTickets()
{
    const QList<TIdFactura> ids = FacturasSeleccionadas();
    if (ids.isEmpty()) return 0;
    int impresas = 0;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The handlers are outside the loop, so the first ticket that fails ends the run; with a
    // failure on the third of five, 2 is returned. GuardarFicheros, in contrast, goes on to the
    // next invoice.
    try {
        TDMFacturas dm(*sesion_);
        for (const TIdFactura& id : ids) {
            dm.ImprimeTicket(id.Serie, id.Ano, id.Numero);
            ++impresas;
        }
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
    QApplication::restoreOverrideCursor();
    return impresas;
}

void TfrmFacturasPrincipal::InformarSII()
{
    const QList<TIdFactura> ids = FacturasSeleccionadas();
    if (ids.isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A customer's tax number that fails its check: the clerk says once more whether it goes.
    accounting::TOpcionesSII opciones;
    // The wait cursor is lifted while the question is on screen and put back afterwards. Override
    // cursors are stacked, so each restore needs its matching set or the final restore would be
    // out of step.
    opciones.confirmaNifIncorrecto = [](const QString& pregunta) {
        QApplication::restoreOverrideCursor();
        const bool si = MensajePregunta(pregunta, 2, true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        return si;
    };
    for (const TIdFactura& id : ids) {
        // Caught for each invoice, so one rejected does not keep the others from being reported;
        // the refresh at the end brings in their new state.
        try {
            accounting::InformaSIIFactura(*sesion_, sesion_->EmpresaCodigo(), id.Serie, id.Ano, id.Numero, opciones);
        } catch (const std::exception& e) {
            MensajeError(QString::fromUtf8(e.what()), true);
        }
    }
    QApplication::restoreOverrideCursor();
    RefrescaGrid();
}

// Found by its registered name, so an invoice window counts even if it was not opened from this
// list; null when there is none.
QWidget* TfrmFacturasPrincipal::recordWindow() const { return widgets::openWindow(kVentanaFactura); }

// More than a query: it also brings the open invoice to the front, which shows the user why the
// action did not go ahead. Callers stop when it returns true.
bool TfrmFacturasPrincipal::facturaAbierta() const
{
    if (QWidget* abierta = recordWindow()) {
        widgets::bringToFront(abierta);
        return true;
    }
    return false;
}

// Accepts null, so the openers' results can be passed without a check. The list is the context of
// the connection, which therefore ends if the list is closed before the invoice window.
void TfrmFacturasPrincipal::sigue(TfrmFactura* ventana)
{
    if (!ventana) return;
    // The list reads the saved invoice again and selects it.
    connect(ventana, &TfrmFactura::Aceptado, this, [this](int, int ano, const QString& serie, int numero) {
        const TIdFactura id{ano, serie, numero};
        llenaAnos();
        // An invoice of another year than the one listed brings its year along.
        const int suAno = anos->findText(QString::number(ano));
        if (anos->currentText() != kTodos && suAno >= 0) anos->setCurrentIndex(suAno);
        abre();
        if (focusKey(clave(id))) {
            grid()->clearSelection();
            grid()->selectRow(grid()->currentIndex().row());
        }
    });
}

void TfrmFacturasPrincipal::Nueva() { createRecord(); }

void TfrmFacturasPrincipal::createRecord()
{
    if (facturaAbierta()) return;
    sigue(AbreNuevaFactura(*sesion_));
}

// A key without a number converts to 0 and is ignored, which covers an empty list. The number is
// tested before facturaAbierta, so an invalid key does not bring another window forward.
void TfrmFacturasPrincipal::editRecord(const QVariantMap& key)
{
    const int numero = key.value(QStringLiteral("NUMERO")).toInt();
    if (numero <= 0 || facturaAbierta()) return;
    sigue(AbreFactura(*sesion_, TClaveFactura{key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(), numero}));
}

// Works on the focused invoice, not on the whole selection, and follows the new window so that the
// credit note is listed once saved.
void TfrmFacturasPrincipal::NuevoAbono()
{
    const QVariantMap key = currentKey();
    const int numero = key.value(QStringLiteral("NUMERO")).toInt();
    if (numero <= 0 || facturaAbierta()) return;
    sigue(AbreFacturaAbono(*sesion_, TClaveFactura{key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(), numero}));
}

// No invoice window is followed here: the corrective invoice is created directly after the
// confirmation, so the list has to be refreshed by this method.
void TfrmFacturasPrincipal::NuevaRectificativa()
{
    const QVariantMap key = currentKey();
    const int numero = key.value(QStringLiteral("NUMERO")).toInt();
    if (numero <= 0 || facturaAbierta()) return;
    if (!MensajePregunta(QStringLiteral("Este proceso creará una factura rectificativa incluyendo todas las líneas de la factura rectificada. "
                                        "Los transportes incluidos en esta factura quedarán libres para volver a facturar.\r\n"
                                        "¿Está seguro de que desea crear la factura rectificativa?"),
                         2, true))
        return;
    FacturaRectificativa(*sesion_, TClaveFactura{key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(), numero});
    RefrescaGrid();
}

// No answer from the login counts as a refusal.
bool TfrmFacturasPrincipal::autorizaEliminacion()
{
    return sesion_->AutorizaComoOtroUsuario(sesion_->Empresa().EmpresaFacturaPermisoEliminar).value_or(false);
}

// Deletes one invoice after confirmation. It refuses while an invoice window is open, whichever
// invoice that window shows.
void TfrmFacturasPrincipal::deleteRecord(const QVariantMap& key)
{
    if (facturaAbierta()) return;
    const int numero = key.value(QStringLiteral("NUMERO")).toInt();
    if (numero <= 0) return;
    const QString pregunta = QStringLiteral("¿Está seguro de que desea eliminar la factura seleccionada?");
    // Authorisation applies when security is in use and the company names a permission for it;
    // then both the message and the login must succeed. If either condition is missing, the plain
    // question is enough. The branches exclude each other, so the user is asked to confirm once.
    if (sesion_->ModoSeguridad != TModoSeguridad::msAbierto && !sesion_->Empresa().EmpresaFacturaPermisoEliminar.isEmpty()) {
        // Deleting needs the company's permission, granted by the user who logs in for it.
        if (!MensajeConCasilla(48, pregunta, QString(), QStringLiteral("Autorizar eliminación"))) return;
        if (!autorizaEliminacion()) return;
    } else if (!MensajePregunta(pregunta, 2, true)) {
        return;
    }
    EliminarFactura(*sesion_, TClaveFactura{key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(), numero});
    RefrescaGrid();
}

// Returns the list already open or creates it. The window has no parent and frees itself on
// closing, so callers should not keep the pointer beyond that.
TfrmFacturasPrincipal* AbreFacturasPrincipal(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmFacturasPrincipal>(kVentanaLista, [&] {
        auto* w = new TfrmFacturasPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanaFacturas()
{
    widgets::registerOpener(kVentanaLista, []() -> QWidget* {
        // The main module is looked up when the window is requested, not when it is registered, so
        // registration can come before the session exists; without the module nothing opens.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreFacturasPrincipal(dm->Contexto()) : nullptr;
    });
}

} // namespace sales
