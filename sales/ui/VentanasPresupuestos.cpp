/*
 * Lists, searches, prints, invoices and deletes quotations and delivery notes, one main window per
 * kind. That window owns the data module, and both the search dialog and the document window work
 * on this same module, so only one document per kind is open at a time and the list will not close
 * or delete under it. A search hands back a document key, on which the list repositions itself. A
 * save in the document window comes back as the module's Guardado signal, which reloads the list.
 * Printing, PDF and invoicing take their documents from the grid's selection.
 */
#include "sales/ui/VentanasPresupuestos.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "core/IDialogs.h"
#include "core/ui/Principal.h"
#include "logistics/ui/ArticulosBuscar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldGrid.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "output/UtilidadesInformes.h"
#include "sales/FacturacionAlbaranes.h"
#include "sales/ImpresionDocumentosVenta.h"
#include "sales/TicketFactura.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

// This text is also compared as a value: the search leaves the year out of its filter when it is
// chosen, and the list window passes it to RefrescaLista() in place of a year. Combo entry and
// comparisons must keep using the same constant.
const QString kTodos = QStringLiteral("Todos");

// Integers go through fromInt() and so never pass through a double; whatever is neither Currency
// nor integer does. A null would come out as zero, so the callers test for null first where "no
// amount" and "0.00" mean different things.
Currency importeDe(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return Currency::fromInt(v.toLongLong());
    return Currency::fromDouble(v.toDouble());
}

} // namespace

// The name serves as object name, as key of the single open window and as key of the registered
// opener, so all of them must take it from here. The two kinds have different names and can
// therefore be open side by side.
QString NombreVentanaLista(TTipoDocumentoVenta tipo)
{
    return tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("frmAlbaranesPrincipal") : QStringLiteral("frmPresupuestosPrincipal");
}

// ---------------------------------------------------------------- search

TfrmBusquedaDocumentosVenta::TfrmBusquedaDocumentosVenta(TDMDocumentoVenta& dm, QWidget* parent)
    : QDialog(parent), criterio(new QComboBox(this)), anos(new QComboBox(this)), importeDesde(new QLineEdit(this)),
      importeHasta(new QLineEdit(this)), fechaDesde(new widgets::DateBox(reloj::hoy().addDays(-30), this)),
      fechaHasta(new widgets::DateBox(reloj::hoy(), this)), serie(new QLineEdit(this)), numero(new QLineEdit(this)),
      texto(new QLineEdit(this)), buscar(new QPushButton(QStringLiteral("Buscar"), this)), resultados(new widgets::GridView(this)),
      dm_(&dm)
{
    setObjectName(dm.EsAlbaran() ? QStringLiteral("frmAlbaranesBusqueda") : QStringLiteral("frmPresupuestosBusqueda"));
    setWindowTitle(dm.EsAlbaran() ? QStringLiteral("Búsqueda de albaranes") : QStringLiteral("Búsqueda de presupuestos"));
    criterio->addItems({QStringLiteral("Base imponible"), QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Número"),
                        QStringLiteral("Total"), QStringLiteral("Concepto")});
    // Filling an empty combo selects its first entry, so the index is put back to -1 to start
    // without a criterion. The change handler is not connected yet, and the panels are created
    // hidden, which matches this state.
    criterio->setCurrentIndex(-1);
    const QStringList lista = dm.AnosLista();
    anos->addItems(lista);
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    // The upper limit of nine digits fits in a 32-bit int, so the toInt() in EjecutaBusqueda()
    // cannot overflow.
    numero->setValidator(new QIntValidator(0, 999999999, numero));
    serie->setMaxLength(10);
    clientes_ = new db::RecordSet(this);
    clientes_->setSelectSql(QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY RAZONSOCIAL"));
    // Customers are read under EmpresaClientesEmpresa(), not under EmpresaCodigo() as the report
    // models are further down. Using the wrong one of the two would offer another set of
    // customers.
    clientes_->setParam(QStringLiteral("EMPRESA"), dm.Sesion().EmpresaClientesEmpresa());
    clientes_->open(dm.Sesion().Conexion());
    cliente = new widgets::TVelEditComboButton(this);
    cliente->setObjectName(QStringLiteral("lcbCliente"));
    cliente->SetLookup(clientes_, QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL"));
    cliente->SetIncrementalSearch(true);

    // One panel per criterion, each a row of its own conditions.
    const auto panel = [this](const char* nombre, std::initializer_list<widgets::FormRow> filas) {
        QWidget* p = widgets::namedWidget(this, nombre);
        auto* f = new QFormLayout(p);
        f->setContentsMargins(0, 0, 0, 0);
        widgets::addRows(f, filas);
        // Panels start hidden because no criterion is chosen yet; the handler of the criterion
        // combo decides which one shows.
        p->hide();
        return p;
    };
    panelImportes = panel("pnlImportes", {{"Desde:", importeDesde}, {"Hasta:", importeHasta}});
    panelCliente = panel("pnlCliente", {{"Cliente:", cliente}});
    panelFechas = panel("pnlFechas", {{"Desde:", fechaDesde}, {"Hasta:", fechaHasta}});
    panelNumero = panel("pnlNumero", {{"Serie:", serie}, {"Número:", numero}});
    panelTexto = panel("pnlTexto", {{"Concepto:", texto}});
    for (QLineEdit* e : {importeDesde, importeHasta}) e->setAlignment(Qt::AlignRight);
    auto* f = new QFormLayout;
    widgets::addRows(f, {{"Buscar por:", criterio}, {"Año:", anos}});
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    for (QWidget* p : {panelImportes, panelCliente, panelFechas, panelNumero, panelTexto}) v->addWidget(p);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(buscar);
    v->addLayout(fila);
    v->addWidget(resultados, 1);
    resultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resize(820, 520);
    connect(criterio, &QComboBox::currentIndexChanged, this, [this] {
        // The rows found belong to the previous criterion, so they are dropped before the
        // conditions change. "Base imponible" and "Total" share the amounts panel, and
        // EjecutaBusqueda() decides from the criterion which pair of limits the two amounts fill.
        dm_->Busqueda().close();
        const QString c = criterio->currentText();
        panelImportes->setVisible(c == QLatin1String("Base imponible") || c == QLatin1String("Total"));
        panelCliente->setVisible(c == QLatin1String("Cliente"));
        panelFechas->setVisible(c == QLatin1String("Fecha"));
        panelNumero->setVisible(c == QLatin1String("Número"));
        panelTexto->setVisible(c == QLatin1String("Concepto"));
    });
    // Leaving "Desde" copies its amount to an empty "Hasta", so that one amount typed gives both
    // limits. An upper limit already typed is kept.
    connect(importeDesde, &QLineEdit::editingFinished, this, [this] {
        if (importeHasta->text().isEmpty()) importeHasta->setText(importeDesde->text());
    });
    // Enter in a condition runs the search.
    for (QLineEdit* e : {importeDesde, importeHasta, serie, numero, texto})
        connect(e, &QLineEdit::returnPressed, this, [this] { EjecutaBusqueda(); });
    connect(buscar, &QPushButton::clicked, this, [this] { EjecutaBusqueda(); });
    // The row clicked is a row of the view, while Elige() reads the dataset by record row, hence
    // the conversion. The choice is taken only while the grid is read-only, so that a double click
    // never closes the dialog on a grid being edited.
    connect(resultados, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (resultados->editTriggers() == QAbstractItemView::NoEditTriggers) Elige(resultados->recordRowAt(i.row()));
    });
}

// Builds the filter from the year and the chosen criterion alone; what was typed in hidden panels
// is ignored. Without a criterion only the year limits the search. False means the conditions were
// refused and the previous results closed; true means the search ran, even if it found nothing.
bool TfrmBusquedaDocumentosVenta::EjecutaBusqueda()
{
    TFiltroBusquedaDocumentos f;
    if (anos->currentText() != kTodos) f.ano = anos->currentText().toInt();
    const QString c = criterio->currentText();
    bool ok = true;
    // Clears ok on an amount that cannot be read and never sets it again, so one bad limit out of
    // two is enough to refuse the search. With "100" and "abc" the first limit is filled, ok turns
    // false and nothing is queried.
    auto importe = [&ok](const QString& t) -> QVariant {
        const std::optional<Currency> v = Currency::parseDisplay(t.trimmed().toStdString());
        if (!v) ok = false;
        return v ? QVariant::fromValue(*v) : QVariant();
    };
    if (c == QLatin1String("Base imponible")) {
        f.baseDesde = importe(importeDesde->text());
        f.baseHasta = importe(importeHasta->text());
    } else if (c == QLatin1String("Total")) {
        f.totalDesde = importe(importeDesde->text());
        f.totalHasta = importe(importeHasta->text());
    } else if (c == QLatin1String("Cliente")) {
        cliente->UpdateRecord();
        // toInt() sets ok itself: a blank or non-numeric customer code leaves it false and ends in
        // the warning below, so a search by customer never runs without one.
        const int codigo = cliente->Value().trimmed().toInt(&ok);
        f.cliente = codigo;
    } else if (c == QLatin1String("Fecha")) {
        // The text is tested as well as the date, so a box left blank is refused even if the
        // editor still holds a valid date behind it.
        ok = fechaDesde->date().isValid() && fechaHasta->date().isValid() && !fechaDesde->text().trimmed().isEmpty()
            && !fechaHasta->text().trimmed().isEmpty();
        f.fechaDesde = fechaDesde->date();
        f.fechaHasta = fechaHasta->date();
    } else if (c == QLatin1String("Número")) {
        // Series and number are independent conditions. Series "A" with no number leaves f.numero
        // unset and asks for the whole series; with both blank, just the year remains as a limit.
        if (!serie->text().trimmed().isEmpty()) f.serie = serie->text().trimmed();
        if (!numero->text().isEmpty()) f.numero = numero->text().toInt();
    } else if (c == QLatin1String("Concepto")) {
        f.concepto = texto->text();
    }
    if (!ok) {
        dm_->Busqueda().close();
        MensajeAviso(QStringLiteral("Debe introducir valores adecuados para realizar la búsqueda."), true);
        return false;
    }
    dm_->Busca(f);
    // The grid is tied to the result dataset on the first search. Later searches refill that same
    // dataset, so binding and columns are set up once.
    if (!resultados->records()) {
        resultados->setRecords(&dm_->Busqueda());
        resultados->showColumns({{QStringLiteral("ANO"), QStringLiteral("Año")}, {QStringLiteral("SERIE"), QStringLiteral("Serie")},
                                 {QStringLiteral("NUMERO"), QStringLiteral("Número")}, {QStringLiteral("FECHA"), QStringLiteral("Fecha")},
                                 {QStringLiteral("CLINIFCIF"), QStringLiteral("CIF/NIF")}, {QStringLiteral("CLICODIGO"), QStringLiteral("Cod. Cliente")},
                                 {QStringLiteral("CLIRAZONSOCIAL"), QStringLiteral("Razón Social")}, {QStringLiteral("TOTAL"), QStringLiteral("Total")},
                                 {QStringLiteral("BASEIMPONIBLE"), QStringLiteral("B.I.")}});
    }
    return true;
}

// Takes a row of the dataset, not of the view. A row out of range, as on an empty result, is
// ignored and the dialog stays open; a valid one fills Elegido and accepts the dialog, and the
// caller reads the key from there.
void TfrmBusquedaDocumentosVenta::Elige(int fila)
{
    const db::RecordSet& r = dm_->Busqueda();
    if (fila < 0 || fila >= r.rowCount()) return;
    // The key is filled by position in the order series, year, number, which is not the order
    // year, series, number used for the list's key columns. Swapping them here would mix up the
    // members.
    Elegido = {r.valueAt(fila, r.fieldIndex(QStringLiteral("SERIE"))).toString(), r.valueAt(fila, r.fieldIndex(QStringLiteral("ANO"))).toInt(),
               r.valueAt(fila, r.fieldIndex(QStringLiteral("NUMERO"))).toInt()};
    accept();
}

// ---------------------------------------------------------------- listing

TfrmOpcionesListadoDocumentosVenta::TfrmOpcionesListadoDocumentosVenta(TTipoDocumentoVenta tipo, TContextoSesion& sesion,
                                                                       QWidget* parent)
    : QDialog(parent), filtrado(new QComboBox(this)), cliente(new QLineEdit(this)), tipoInforme(new QComboBox(this)),
      orden1(new QComboBox(this)), orden2(new QComboBox(this)), desde(new widgets::DateBox(reloj::hoy().addDays(-30), this)),
      hasta(new widgets::DateBox(reloj::hoy(), this)), tipo_(tipo), sesion_(&sesion)
{
    const bool albaran = tipo == TTipoDocumentoVenta::Albaran;
    setWindowTitle(albaran ? QStringLiteral("Listado de albaranes") : QStringLiteral("Opcione Listado Presupuestos"));
    filtrado->addItems({QStringLiteral("CLIENTE"), QStringLiteral("FECHAS")});
    filtrado->setCurrentText(QStringLiteral("FECHAS"));
    for (QComboBox* o : {orden1, orden2}) {
        // The combos are editable, so the order passed on is whatever text they hold, not
        // necessarily one of the three entries.
        o->addItems({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Serie/Ano/Numero")});
        o->setEditable(true);
    }
    orden1->setCurrentText(QStringLiteral("Serie/Ano/Numero"));
    // Filling the combo selected "Cliente"; -1 leaves the text empty, so the listing starts with
    // no second order.
    orden2->setCurrentIndex(-1);
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
    {
        db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // A null DESACTIVADO counts as 0, so models never marked either way are offered too. The
        // name is what the user sees; the code travels as item data and is what Imprimir() reads
        // back.
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = :E AND TIPO = :T "
                                      "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
        q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).bind(QStringLiteral("T"), TipoInformeListadoDocumentoVenta(tipo));
        q.execute();
        while (q.next()) tipoInforme->addItem(q.field(1).asString(), q.field(0).asInt());
        q.close();
        t.commit();
    }
    auto* f = new QFormLayout;
    widgets::addRows(f, {{"Seleccione tipo de filtrado", filtrado}, {"Cliente", cliente}, {"Tipo de Informe", tipoInforme},
                         {"Criterio de Ordenación 1", orden1}, {"Criterio de Ordenación 2", orden2}, {"Fecha desde", desde},
                         {"hasta", hasta}});
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(aceptar);
    b->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(b);
    // Matches the preset "FECHAS", which was chosen before the handler below is connected and
    // therefore does not trigger it.
    cliente->setVisible(false);
    connect(filtrado, &QComboBox::currentTextChanged, this, [this](const QString& t) { cliente->setVisible(t == QLatin1String("CLIENTE")); });
    // The dialog closes only when the printing reports success. After an error or a false result
    // it stays open with the options as they were, ready for another try.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (Imprimir()) accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmOpcionesListadoDocumentosVenta::~TfrmOpcionesListadoDocumentosVenta() = default;

// Opens the listing's dataset with the options chosen and then prints from it, in that order. The
// customer's code and name count only under the "CLIENTE" filter; under "FECHAS" the code goes as
// 0 and the name empty. Errors are told here and turned into false.
bool TfrmOpcionesListadoDocumentosVenta::Imprimir()
{
    const bool porCliente = filtrado->currentText() == QLatin1String("CLIENTE");
    // Text that is not a number also gives 0. The customer is not checked for existence: if the
    // query below finds none, the name stays empty and the listing is still opened with that code.
    const int codigo = porCliente ? cliente->text().trimmed().toInt() : 0;
    QString nombre;
    if (porCliente) {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bind(QStringLiteral("C"), codigo);
        q.execute();
        if (q.next()) nombre = q.field(0).asString();
        q.close();
        t.commit();
    }
    try {
        AbreListadoDocumentosVenta(tipo_, sesion_->Conexion(), sesion_->Empresa(), filtrado->currentText(), desde->date(),
                                   hasta->date(), codigo, orden1->currentText(), orden2->currentText(), listado_);
        // The model is the code kept as item data. With no model in the combo, currentData() is an
        // invalid variant and the value passed is 0.
        return ImprimeListadoDocumentosVenta(tipo_, sesion_->Conexion(), sesion_->Empresa(), listado_,
                                             tipoInforme->currentData().toInt(),
                                             DescripcionListadoDocumentosVenta(tipo_, desde->date(), hasta->date(),
                                                                               porCliente ? nombre : QString()));
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    return false;
}

// ---------------------------------------------------------------- list window

TfrmDocumentosVentaPrincipal::TfrmDocumentosVentaPrincipal(TTipoDocumentoVenta tipo, TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), tipo_(tipo), sesion_(&sesion),
      dm_(std::make_unique<TDMDocumentoVenta>(sesion, tipo))
{
    const bool albaran = tipo == TTipoDocumentoVenta::Albaran;
    setObjectName(NombreVentanaLista(tipo));
    setWindowTitle(albaran ? QStringLiteral("Albaranes") : QStringLiteral("Presupuestos"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // Index 1 puts the year filter right after the base window's first layout item. The cast is
    // unchecked, so it relies on ListWindow having a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    db::RecordSet& lista = dm_->Lista();
    // The years are filled first because the list is loaded with the text the combo then shows.
    // The three key fields given to setRecords() are the ones currentKey(), focusKey() and the
    // maps built in this window work with.
    llenaAnos();
    dm_->RefrescaLista(anos->currentText());
    setRecords(&lista, {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
    widgets::GridView* g = grid();
    QList<QPair<QString, QString>> columnas{{QStringLiteral("ANO"), QStringLiteral("Año")}, {QStringLiteral("SERIE"), QStringLiteral("Serie")},
                                           {QStringLiteral("NUMERO"), QStringLiteral("Número")}, {QStringLiteral("FECHA"), QStringLiteral("Fecha")}};
    if (albaran) {
        columnas << QPair<QString, QString>{QStringLiteral("CLICODIGO"), QStringLiteral("Cod. Cliente")};
        columnas << QPair<QString, QString>{QStringLiteral("CLIRAZONSOCIAL"), QStringLiteral("Razón Social")};
        columnas << QPair<QString, QString>{QStringLiteral("BASEIMPONIBLE"), QStringLiteral("B.I.")};
        columnas << QPair<QString, QString>{QStringLiteral("IVATOTAL"), QStringLiteral("I.V.A.")};
        columnas << QPair<QString, QString>{QStringLiteral("TOTAL"), QStringLiteral("Total")};
        // Three columns per tax bracket, named by number: n = 1 gives BASE1, TIPOIVA1 and IVA1, up
        // to IVA4. A delivery note shows these twelve at once, while a quotation merely offers
        // them.
        for (int n = 1; n <= 4; ++n) {
            const QString t = QString::number(n);
            columnas << QPair<QString, QString>{QStringLiteral("BASE") + t, QStringLiteral("Base ") + t};
            columnas << QPair<QString, QString>{QStringLiteral("TIPOIVA") + t, QStringLiteral("Tipo I.V.A. ") + t};
            columnas << QPair<QString, QString>{QStringLiteral("IVA") + t, QStringLiteral("I.V.A. ") + t};
        }
        columnas << QPair<QString, QString>{QStringLiteral("FACTURAANO"), QStringLiteral("Año Factura")};
        columnas << QPair<QString, QString>{QStringLiteral("FACTURASERIE"), QStringLiteral("Serie Factura")};
        columnas << QPair<QString, QString>{QStringLiteral("FACTURANUMERO"), QStringLiteral("Número Factura")};
        columnas << QPair<QString, QString>{QStringLiteral("FECHAENTRADA"), QStringLiteral("Fecha Entrada")};
        columnas << QPair<QString, QString>{QStringLiteral("FECHASALIDA"), QStringLiteral("Fecha Salida")};
        columnas << QPair<QString, QString>{QStringLiteral("FECHAPREVISTAENTREGA"), QStringLiteral("Entrega Prevista")};
    } else {
        columnas << QPair<QString, QString>{QStringLiteral("CLIRAZONSOCIAL"), QStringLiteral("Razón Social")};
        columnas << QPair<QString, QString>{QStringLiteral("BASEIMPONIBLE"), QStringLiteral("B.I.")};
        columnas << QPair<QString, QString>{QStringLiteral("IVATOTAL"), QStringLiteral("I.V.A.")};
        columnas << QPair<QString, QString>{QStringLiteral("TOTAL"), QStringLiteral("Total")};
        // Hidden, and offered to the user: the customer's code, the brackets, the invoice's key,
        // the lines' concepts.
        QList<QPair<QString, QString>> ofrecidas{{QStringLiteral("CLICODIGO"), QStringLiteral("Cod. Cliente")},
                                                 {QStringLiteral("FACTURAANO"), QStringLiteral("Año Factura")},
                                                 {QStringLiteral("FACTURASERIE"), QStringLiteral("Serie Factura")},
                                                 {QStringLiteral("FACTURANUMERO"), QStringLiteral("Número Factura")},
                                                 {QStringLiteral("LINEASCONCEPTOS"), QStringLiteral("Conceptos")}};
        for (int n = 1; n <= 4; ++n) {
            const QString t = QString::number(n);
            ofrecidas << QPair<QString, QString>{QStringLiteral("BASE") + t, QStringLiteral("Base ") + t};
            ofrecidas << QPair<QString, QString>{QStringLiteral("TIPOIVA") + t, QStringLiteral("Tipo I.V.A. ") + t};
            ofrecidas << QPair<QString, QString>{QStringLiteral("IVA") + t, QStringLiteral("I.V.A. ") + t};
        }
        QStringList campos;
        for (const auto& o : ofrecidas) campos << o.first;
        g->setCaptions(ofrecidas);
        g->setOfferedColumns(campos);
    }
    g->showColumns(columnas);
    // Read by year, series and number; the number searched as the clerk types.
    setSearchColumn(g->columnOf(QStringLiteral("NUMERO")));
    // Several documents can be selected because printing, PDF, receipts and invoicing work on the
    // whole selection through Seleccionados().
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (!albaran) {
        // A row as tall as its text, up to ten lines; each column as wide as its content (the
        // kit's fit), the last one filling the width.
        g->setWordWrap(true);
        g->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // The limit is computed from the grid's font: with a line spacing of 15 pixels it is 10 *
        // 15 + 6 = 156. Without it one long text could fill the window, since rows are sized to
        // their content.
        g->verticalHeader()->setMaximumSectionSize(10 * g->fontMetrics().lineSpacing() + 6);
        g->horizontalHeader()->setStretchLastSection(true);
    }
    {
        using K = widgets::FooterSummary::Kind;
        const QString mascara = albaran ? QStringLiteral("###,###,##0.00") : QStringLiteral("#,##0.00");
        QList<widgets::FooterSummary> pie;
        // Both kinds total the same three fields to two decimals; only the mask differs.
        // Quotations also get a row count, put ahead of the sums.
        for (const char* campo : {"BASEIMPONIBLE", "IVATOTAL", "TOTAL"}) {
            widgets::FooterSummary s{QString::fromLatin1(campo), K::Sum, {}, 2};
            s.mask = mascara;
            pie << s;
        }
        if (albaran)
            g->setRowStyle(&EstiloFilaAlbaran);
        else
            pie.prepend({QStringLiteral("NUMERO"), K::Count, QStringLiteral("Pptos.: "), 0});
        g->setFooter(pie);
    }

    // The toolbar: the kit's commands with the kind's own, in the kind's order.
    buscar = new QAction(QStringLiteral("&Buscar"), this);
    buscar->setObjectName(QStringLiteral("actBuscar"));
    // Running the dialog goes through a replaceable function, so the code after it can be driven
    // without a modal loop. It must be set before the action can be triggered.
    muestraBusqueda = [](TfrmBusquedaDocumentosVenta& d) { return d.exec() == QDialog::Accepted; };
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmBusquedaDocumentosVenta d(*dm_, this);
        // A number of 0 or less means that no document was chosen, even if the dialog was
        // accepted.
        if (!muestraBusqueda(d) || d.Elegido.Numero <= 0) return;
        if (!Reposiciona(d.Elegido)) return;
        // The document found is opened only when the company's setting is 1 and no document window
        // of this kind is open; otherwise the search ends with the row selected in the list.
        if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1 && !VentanaDocumento())
            editRecord({{QStringLiteral("ANO"), d.Elegido.Ano}, {QStringLiteral("SERIE"), d.Elegido.Serie},
                        {QStringLiteral("NUMERO"), d.Elegido.Numero}});
    });
    auto* menu = new QMenu(this);
    impresionDirecta = menu->addAction(QStringLiteral("Impresión directa"));
    impresionDirecta->setObjectName(QStringLiteral("actImpresionDirecta"));
    impresionDetallada = menu->addAction(QStringLiteral("Impresión detallada"));
    impresionDetallada->setObjectName(QStringLiteral("actImpresionDetallada"));
    imprimirDocumentos = new QAction(QStringLiteral("&Imprimir"), this);
    imprimirDocumentos->setObjectName(QStringLiteral("actImprimir"));
    imprimirDocumentos->setMenu(menu);
    // The kit's print of the grid's rows.
    imprimir->setText(QStringLiteral("&Rejilla"));
    // The company's designs are read once here and captured by value in the actions, so a setting
    // changed later reaches the list windows opened after it, not this one.
    const int diseno = albaran ? sesion.Empresa().EmpresaDisenoAlbaranCliente : sesion.Empresa().EmpresaDisenoPresupuesto;
    const int disenoPdf = albaran ? sesion.Empresa().EmpresaDisenoAlbaranClientePDF : sesion.Empresa().EmpresaDisenoPresupuestoPDF;
    connect(imprimirDocumentos, &QAction::triggered, this, [this, diseno] { Imprimir(diseno, QStringLiteral("imprimir"), {}); });
    connect(impresionDirecta, &QAction::triggered, this, [this, diseno] { Imprimir(diseno, QStringLiteral("imprimir"), {}); });
    connect(impresionDetallada, &QAction::triggered, this, [this] {
        ISelectorInformes* selector = SelectorInformes();
        ISelectorInformes::Eleccion eleccion;
        // There may be no selector, and a negative model code means none was chosen; either way
        // nothing is printed. Code 0 counts as a model.
        if (selector && selector->Lanza(sesion_->Conexion(), sesion_->EmpresaCodigo(), {TipoInformeDocumentoVenta(tipo_)}, eleccion)
            && eleccion.CodigoModelo >= 0)
            Imprimir(eleccion.CodigoModelo, QStringLiteral("imprimir"), {});
    });
    listados = new QAction(QStringLiteral("&Listados"), this);
    listados->setObjectName(QStringLiteral("actListados"));
    connect(listados, &QAction::triggered, this, [this] {
        TfrmOpcionesListadoDocumentosVenta d(tipo_, *sesion_, this);
        d.exec();
    });
    pdf = new QAction(QStringLiteral("PDF"), this);
    pdf->setObjectName(QStringLiteral("actPDF"));
    connect(pdf, &QAction::triggered, this, [this, disenoPdf] {
        const QString carpeta = Dialogos().folderName(QStringLiteral("Selecciona carpeta para PDF"), QString());
        // Cancelling the folder dialog gives an empty path, which must not go on to Imprimir().
        if (!carpeta.isEmpty()) Imprimir(disenoPdf, QStringLiteral("PDF"), carpeta);
    });
    // This list fixes the toolbar's order and is filled step by step, so the place of each
    // addition below matters. Refresh is put in for quotations only; receipt and the two invoicing
    // actions for delivery notes only.
    QList<QAction*> orden{nuevo, modificar, eliminar};
    if (!albaran) {
        refrescar->setText(QStringLiteral("Refrescar"));
        orden << refrescar;
    }
    orden << buscar << imprimirDocumentos;
    if (albaran) {
        resguardo = new QAction(QStringLiteral("Resguardo"), this);
        resguardo->setObjectName(QStringLiteral("actResguardo"));
        connect(resguardo, &QAction::triggered, this, [this] {
            // The receipts are printed one by one, and the first EVelmora ends the loop: with
            // three selected and the second failing, the first is already out and the third is not
            // attempted.
            try {
                for (const TIdDocumentoVenta& id : Seleccionados())
                    ImprimeResguardo(sesion_->Conexion(), sesion_->Empresa(), id, PuertoTicket());
            } catch (const EVelmora& e) {
                MensajeError(e.message(), true);
            }
        });
        orden << resguardo;
    }
    orden << listados << imprimir << exportar << pdf;
    if (albaran) {
        facturar = new QAction(QStringLiteral("Facturar"), this);
        facturar->setObjectName(QStringLiteral("actFacturar"));
        simplificada = new QAction(QStringLiteral("Simplificada"), this);
        simplificada->setObjectName(QStringLiteral("actSimplificada"));
        connect(facturar, &QAction::triggered, this, [this] { Facturar(false); });
        connect(simplificada, &QAction::triggered, this, [this] { Facturar(true); });
        orden << facturar << simplificada;
    }
    // Clearing takes the base window's actions off the toolbar without deleting them, which is why
    // they can be added again in the new order. The button of "&Imprimir" can be looked up only
    // after this, as the toolbar creates it when the action is added.
    toolBar()->clear();
    toolBar()->addActions(orden);
    // "&Imprimir" prints at once; its arrow offers both ways.
    if (auto* b = qobject_cast<QToolButton*>(toolBar()->widgetForAction(imprimirDocumentos)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    // activated() fires for the user's choices alone. RefrescaGrid() refills this combo and
    // changes its index, so a signal that also reports changes made by code would call it again
    // from within itself.
    connect(anos, &QComboBox::activated, this, [this] { RefrescaGrid(); });
    // The reload first returns to the row that was current, then focusKey() moves to the document
    // saved. If the year shown does not include that document it is not found, and the result is
    // deliberately not needed here.
    connect(dm_.get(), &TDMDocumentoVenta::Guardado, this, [this](int ano, const QString& serie, int numero) {
        RefrescaGrid();
        focusKey({{QStringLiteral("ANO"), ano}, {QStringLiteral("SERIE"), serie}, {QStringLiteral("NUMERO"), numero}});
    });
    if (lista.rowCount() > 0) lista.last();
}

// The invoice is tested first and wins: a note with invoice number 15 and total 0.00 is painted as
// invoiced, not as awaiting its prices. An invoice number of null or 0 means not invoiced. A null
// total leaves the row unpainted, unlike a total of zero.
widgets::RowStyle TfrmDocumentosVentaPrincipal::EstiloFilaAlbaran(const db::RecordSet& r, int fila)
{
    widgets::RowStyle estilo;
    const QVariant factura = r.valueAt(fila, r.fieldIndex(QStringLiteral("FACTURANUMERO")));
    const QVariant total = r.valueAt(fila, r.fieldIndex(QStringLiteral("TOTAL")));
    if (!factura.isNull() && factura.toLongLong() != 0)
        estilo.background = ColorAlbaranFacturado;
    else if (!total.isNull() && importeDe(total).isZero())
        estilo.background = ColorAlbaranPendienteValorar;
    return estilo;
}

// Scans the rows shown in the grid, so the figures follow what the user sees and not the whole
// dataset. A row belongs to the group if its cell, as text, equals valor exactly. Null amounts add
// nothing but the row still counts: totals of 100, null and 50 give 3 documents and 150.
QString TfrmDocumentosVentaPrincipal::TextoGrupo(const QString& campo, const QString& valor) const
{
    int cuenta = 0;
    Currency base, iva, total;
    widgets::GridView* g = grid();
    const auto suma = [&](int fila, const char* c, Currency& a) {
        const QVariant v = g->cellValue(fila, QString::fromLatin1(c));
        if (!v.isNull()) a += importeDe(v);
    };
    for (int fila = 0; fila < g->shownRowCount(); ++fila) {
        if (g->cellValue(fila, campo).toString() != valor) continue;
        ++cuenta;
        suma(fila, "BASEIMPONIBLE", base);
        suma(fila, "IVATOTAL", iva);
        suma(fila, "TOTAL", total);
    }
    if (tipo_ == TTipoDocumentoVenta::Albaran)
        return QStringLiteral("Facturas: %1  -  B.I.: %2  -  IVA: %3  -  Total: %4")
            .arg(cuenta)
            .arg(FormateaImporte(base, 2), FormateaImporte(iva, 2), FormateaImporte(total, 2));
    return QStringLiteral("%1 pptos.  -  %2  -  %3  -  %4").arg(cuenta).arg(FormateaImporte(base, 2), FormateaImporte(iva, 2), FormateaImporte(total, 2));
}

// The window is deleted outright and not closed, because a close event can be refused, and dm_ is
// destroyed as soon as this body ends.
TfrmDocumentosVentaPrincipal::~TfrmDocumentosVentaPrincipal()
{
    // Document windows work on this window's module: they go first.
    if (QWidget* w = widgets::openWindow(NombreVentanaDocumento(tipo_))) delete w;
}

void TfrmDocumentosVentaPrincipal::llenaAnos()
{
    const QString elegido = anos->currentText();
    anos->clear();
    const QStringList lista = dm_->AnosLista();
    anos->addItems(lista);
    anos->addItem(kTodos);
    int i = anos->findText(elegido.isEmpty() ? QString::number(reloj::hoy().year()) : elegido);
    if (i < 0) i = lista.isEmpty() ? 0 : int(lista.size()) - 1;
    anos->setCurrentIndex(i);
}

// The current key is taken before the reload, which replaces the rows. It is empty when the list
// had no current row, and then there is nothing to return to.
void TfrmDocumentosVentaPrincipal::RefrescaGrid()
{
    const QVariantMap clave = currentKey();
    llenaAnos();
    dm_->RefrescaLista(anos->currentText());
    if (!clave.isEmpty()) focusKey(clave);
}

// Looked up by name on each call and not kept in a member, since the window deletes itself on
// closing and a stored pointer would be left dangling.
TfrmDocumentoVenta* TfrmDocumentosVentaPrincipal::VentanaDocumento() const
{
    return qobject_cast<TfrmDocumentoVenta*>(widgets::openWindow(NombreVentanaDocumento(tipo_)));
}

// Returns a window only if it has just been created. If one is already open it is brought to the
// front and null comes back, so the callers never load another document over the one being edited.
// The new window works on this list's own module.
TfrmDocumentoVenta* TfrmDocumentosVentaPrincipal::abreDocumento()
{
    if (TfrmDocumentoVenta* abierta = VentanaDocumento()) {
        widgets::bringToFront(abierta);
        return nullptr;
    }
    bool creada = false;
    auto* w = widgets::openOnce<TfrmDocumentoVenta>(NombreVentanaDocumento(tipo_), [this] {
        auto* v = new TfrmDocumentoVenta(*dm_);
        v->setAttribute(Qt::WA_DeleteOnClose);
        return v;
    }, &creada);
    return creada ? w : nullptr;
}

void TfrmDocumentosVentaPrincipal::createRecord()
{
    if (TfrmDocumentoVenta* w = abreDocumento()) {
        try {
            w->Nuevo();
        } catch (const EVelmora& e) {
            MensajeAviso(e.message(), true);
        }
    }
}

void TfrmDocumentosVentaPrincipal::editRecord(const QVariantMap& key)
{
    // A key without NUMERO also stops here, because a missing map entry converts to 0.
    if (key.value(QStringLiteral("NUMERO")).toInt() <= 0) return;
    if (TfrmDocumentoVenta* w = abreDocumento()) {
        // When the document cannot be opened the empty window is closed again, which deletes it
        // through WA_DeleteOnClose.
        if (!w->Modificar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(),
                          key.value(QStringLiteral("NUMERO")).toInt()))
            w->close();
    }
}

void TfrmDocumentosVentaPrincipal::deleteRecord(const QVariantMap& key)
{
    // Not under an open document window, which works on the same datasets.
    if (TfrmDocumentoVenta* abierta = VentanaDocumento()) {
        widgets::bringToFront(abierta);
        return;
    }
    const bool albaran = tipo_ == TTipoDocumentoVenta::Albaran;
    if (!MensajePregunta(albaran ? QStringLiteral("¿Está seguro de que desea eliminar el albarán seleccionado?")
                                 : QStringLiteral("¿Está seguro de que desea eliminar el presupuesto seleccionado?"),
                         2, true))
        return;
    // A refusal by the module is told as a warning with its own text. After any of the failures
    // handled here the method returns without reloading, so the list keeps its rows and its
    // current one.
    try {
        dm_->Elimina(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(),
                     key.value(QStringLiteral("NUMERO")).toInt());
    } catch (const db::Refused& e) {
        MensajeAviso(e.message(), true);
        return;
    } catch (const db::Error& e) {
        // A document another user's open transaction holds is refused at once, as its save is.
        if (e.isLockConflict())
            MensajeAviso(TextoBloqueoDocumentoVenta(tipo_), true);
        else
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    RefrescaGrid();
}

bool TfrmDocumentosVentaPrincipal::Reposiciona(const TIdDocumentoVenta& id)
{
    const QVariantMap clave{{QStringLiteral("ANO"), id.Ano}, {QStringLiteral("SERIE"), id.Serie}, {QStringLiteral("NUMERO"), id.Numero}};
    if (!focusKey(clave)) {
        // Changing the index from code does not fire activated(), so the list has to be reloaded
        // by hand on the next line.
        anos->setCurrentIndex(anos->findText(kTodos));
        dm_->RefrescaLista(kTodos);
        if (!focusKey(clave)) {
            MensajeError(tipo_ == TTipoDocumentoVenta::Albaran ? QStringLiteral("No se ha podido reposicionar en el albarán buscado.")
                                                               : QStringLiteral("No se ha podido reposicionar en la Presupuesto buscado."),
                         true);
            return false;
        }
    }
    // The earlier selection is cleared so that a print or an invoicing right after the search
    // takes in just the document found.
    grid()->clearSelection();
    grid()->selectRow(records()->currentRow());
    return true;
}

// Passes on the result of the printing, or 0 after an error, which is told here; the toolbar
// actions can therefore call it without handling exceptions. An empty ruta is what the printer
// actions pass, and the PDF action gives the folder.
int TfrmDocumentosVentaPrincipal::Imprimir(int modelo, const QString& formato, const QString& ruta)
{
    try {
        return ImprimeDocumentosVenta(tipo_, sesion_->Conexion(), sesion_->Empresa(), Seleccionados(), modelo, formato, ruta);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    return 0;
}

// Returns the selected documents or, with nothing selected, the current row's, so the actions also
// work on a row that merely has the focus. The result is empty only when there is neither a
// selection nor a current row, as in an empty list.
QList<TIdDocumentoVenta> TfrmDocumentosVentaPrincipal::Seleccionados() const
{
    const db::RecordSet& lista = *records();
    QList<int> filas = grid()->selectedRecordRows();
    if (filas.isEmpty() && lista.currentRow() >= 0) filas << lista.currentRow();
    const int a = lista.fieldIndex(QStringLiteral("ANO")), s = lista.fieldIndex(QStringLiteral("SERIE")),
              n = lista.fieldIndex(QStringLiteral("NUMERO"));
    QList<TIdDocumentoVenta> ids;
    for (int f : filas) ids << TIdDocumentoVenta{lista.valueAt(f, s).toString(), lista.valueAt(f, a).toInt(), lista.valueAt(f, n).toInt()};
    return ids;
}

void TfrmDocumentosVentaPrincipal::Facturar(bool conTicket)
{
    const QList<TIdDocumentoVenta> ids = Seleccionados();
    if (ids.isEmpty()) return;
    const TAjustesEmpresa& e = sesion_->Empresa();
    // A setting other than 1 or 2 sends an empty detail text to the invoicing.
    const QString detalle = e.EmpresaFacturaDetalleLineas == 1 ? QStringLiteral("simple")
        : e.EmpresaFacturaDetalleLineas == 2                   ? QStringLiteral("detallado")
                                                               : QString();
    try {
        // The simplified series is passed only together with the ticket; an ordinary invoicing
        // gives an empty series.
        FacturaAlbaranes(*sesion_, ids, detalle, conTicket ? e.EmpresaSerieFacturaSimplificada : QString(), conTicket);
    } catch (const db::Refused& x) {
        // A refusal that carries no text ends quietly; one with a text is shown as a warning, not
        // as an error.
        if (!x.message().isEmpty()) MensajeAviso(x.message(), true);
    } catch (const db::Error& x) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(x), true);
    } catch (const EVelmora& x) {
        MensajeError(x.message(), true);
    }
    // Runs after a failure as well, so the invoice keys and row colours show what the database
    // holds whatever the outcome.
    RefrescaGrid();
}

// Closing is refused while a document of this kind is open, because that window edits through this
// one's module. The user is taken to the document, which has to be closed first.
void TfrmDocumentosVentaPrincipal::closeEvent(QCloseEvent* e)
{
    if (TfrmDocumentoVenta* abierta = VentanaDocumento()) {
        widgets::bringToFront(abierta);
        e->ignore();
        return;
    }
    widgets::ListWindow::closeEvent(e);
}

// If the list of that kind is already open, the creating function is not run and sesion goes
// unused. A new window deletes itself on closing.
TfrmDocumentosVentaPrincipal* AbreDocumentosVenta(TTipoDocumentoVenta tipo, TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmDocumentosVentaPrincipal>(NombreVentanaLista(tipo), [&] {
        auto* w = new TfrmDocumentosVentaPrincipal(tipo, sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasPresupuestos()
{
    // The line's article search ("Referencia:" and the lines grid's article button).
    TfrmDocumentoVentaLinea::InstalaBusquedaArticulo([](QWidget* padre, const QString& referencia) {
        // The main module is asked for at each search and not when installing, so this can be
        // installed before the module exists. Without the module, or with no article chosen, the
        // answer is 0.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? logistics::BuscaArticulo(dm->Contexto(), referencia, padre).value_or(0) : 0;
    });
    // The kind is captured by value because the opener is kept and runs long after the loop
    // variable is gone. An opener called without a main module returns null and opens nothing.
    for (TTipoDocumentoVenta tipo : {TTipoDocumentoVenta::Albaran, TTipoDocumentoVenta::Presupuesto})
        widgets::registerOpener(NombreVentanaLista(tipo), [tipo]() -> QWidget* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? AbreDocumentosVenta(tipo, dm->Contexto()) : nullptr;
        });
}

} // namespace sales
