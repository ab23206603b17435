/*
 * Lists the company's cheques and lets the user create, edit, delete, print and search them. The
 * list window owns the data module and opens one cheque window at a time, which shares that module
 * by reference and reports a save through OnGuardado. The cheque window works on its own copy,
 * cheque_: muestra fills the controls from it and leeControles reads them back, so whatever
 * computes from the cheque reads the controls first. The invoice picker hands back a selection,
 * and the search dialog, with a module of its own, tells the list which cheque to locate.
 */
#include "treasury/ui/Cheques.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/ImpresionModelo.h"
#include "output/VelMultiprint.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace treasury {

namespace {

// Report kind of the cheque templates.
constexpr int kTipoCheque = 7;
// These texts are data as well as labels: they are compared with the receiver kind held in the
// cheque and decide which table Titulares reads. "Libre" has no table, its name is typed. The
// first entry is the one shown when a stored kind is not found.
const QStringList kTiposTitular{QStringLiteral("Acreedor"), QStringLiteral("Cliente"), QStringLiteral("Proveedor"),
                                QStringLiteral("Transportista"), QStringLiteral("Libre")};

// Whether the company has a cheque model naming a template.
bool hayModeloCheque(db::Connection& conexion, int empresa)
{
    // A model whose path is blank or just spaces does not count.
    for (const ModeloInforme& m : ModelosInforme(conexion, empresa, {kTipoCheque}))
        if (!m.Ruta.trimmed().isEmpty()) return true;
    return false;
}

// A date edit cannot be empty, so its minimum, 1 January 1900, stands for "no date": at that value
// Qt shows the special text, a single space. muestra sets the minimum for a missing date and
// leeControles turns it back into a null one.
QDateEdit* Fecha(QWidget* parent)
{
    auto* d = new widgets::DateBox(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setSpecialValueText(QStringLiteral(" "));
    d->setMinimumDate(QDate(1900, 1, 1));
    return d;
}

// Text that is not entirely a whole number gives a null value, not 0, so an empty box and "12a"
// are both kept as missing.
QVariant Entero(const QLineEdit* e)
{
    bool ok = false;
    const qint64 v = e->text().trimmed().toLongLong(&ok);
    return ok ? QVariant(v) : QVariant();
}

// Amounts as "#,##0.00".
void Importes(db::RecordSet& r, const QStringList& campos)
{
    // This changes just the text shown; the value in the record set stays as it is. Null shows as
    // empty, a value of another type is read from its text, and one that cannot be read is shown
    // unchanged.
    for (const QString& campo : campos)
        r.onGetText(campo, [](const db::RecordSet&, const QVariant& v) -> QString {
            if (!v.isValid() || v.isNull()) return QString();
            if (v.metaType() == QMetaType::fromType<Currency>()) return FormateaImporte(v.value<Currency>(), 2);
            const std::optional<Currency> c = Currency::parse(v.toString().toStdString());
            return c ? FormateaImporte(*c, 2) : v.toString();
        });
}

QString Texto(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

// Holders of a kind: code and name, bound by company.
QList<QPair<int, QString>> Titulares(TContextoSesion& s, const QString& tipo)
{
    QString sql;
    int empresa = s.EmpresaCodigo();
    if (tipo == u"Cliente") {
        sql = QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :E ORDER BY RAZONSOCIAL");
        // Customers may be kept under another company. When the session names one, its code
        // replaces the current company in the query; the other kinds use the current company.
        if (s.EmpresaClientesEmpresa() > 0) empresa = s.EmpresaClientesEmpresa();
    } else if (tipo == u"Transportista") {
        sql = QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :E ORDER BY NOMBRE");
    } else if (tipo == u"Acreedor" || tipo == u"Proveedor") {
        // Creditors and suppliers share one table and are told apart by ESACREEDOR, 1 for a
        // creditor and 0 for a supplier.
        sql = QStringLiteral("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :E AND ESACREEDOR = :A ORDER BY NOMBRE");
    } else {
        // "Libre", or a kind not listed above, returns an empty list without a query.
        return {};
    }
    QList<QPair<int, QString>> r;
    db::Transaction t(s.Conexion());
    db::Query q(t, sql);
    q.bind(QStringLiteral("E"), empresa);
    // Bound under the same condition that chose the statement with the :A parameter; the other two
    // statements do not have it.
    if (tipo == u"Acreedor" || tipo == u"Proveedor") q.bind(QStringLiteral("A"), tipo == u"Acreedor" ? 1 : 0);
    q.execute();
    while (q.next()) r << qMakePair(int(q.field(0).asInt()), q.field(1).asString());
    return r;
}

} // namespace

// ---- list ----

TfrmChequesPrincipal::TfrmChequesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(sesion), modulo_(std::make_unique<TDMCheques>(sesion.Conexion(), sesion.Empresa()))
{
    setObjectName(QStringLiteral("frmChequesPrincipal"));
    setWindowTitle(QStringLiteral("Cheques y pagarés"));
    // The year box is filled and positioned further down before its signal is connected, so the
    // first load is the explicit one and not one per change of the box.
    anos = new QComboBox(this);
    auto* etiqueta = new QLabel(QStringLiteral("Años:"), this);
    toolBar()->addSeparator();
    toolBar()->addWidget(etiqueta);
    toolBar()->addWidget(anos);
    buscar = new QAction(QStringLiteral("&Buscar"), this);
    toolBar()->insertAction(imprimir, buscar);
    // "&Imprimir" prints the selected cheques; the grid's preview is "&Rejilla".
    imprimirCheques = addPrintout(QStringLiteral("&Imprimir"), [this] { ImprimeCheques(); });
    exportar->setText(QStringLiteral("E&xportar"));
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmChequeBusqueda b(sesion_, *this, this);
        b.exec();
    });

    anos->addItems(modulo_->Anos());
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    // Without the current year the choice falls on the last entry but one: index 3 of five
    // entries. With fewer than two entries the subtraction would go below zero, so it is held at
    // 0.
    anos->setCurrentIndex(actual >= 0 ? actual : std::max(0, anos->count() - 2));
    modulo_->RefrescarGridCheques(anos->currentText());
    setRecords(&modulo_->Lista(), {QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    connect(anos, &QComboBox::currentIndexChanged, this, [this] { Refresca(); });

    widgets::GridView* g = grid();
    // Several rows can be selected at once because ImprimeCheques works on the whole selection.
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The listed columns; the rest of the cheque's are there for the user's layout.
    const std::pair<const char*, const char*> titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Código"}, {"FECHAEMISION", "Emisión"}, {"FECHAVENCIMIENTO", "Vencimiento"},
        {"NOMBRERECEPTORIMPRIMIR", "Receptor"}, {"IMPORTE", "Importe"}, {"FECHAIMPRESION", "Impresión"}, {"FECHAENVIO", "Envío"},
        {"FECHACOBRO", "Cobro"}, {"FACTURASAJENAS", "Facturas"}};
    const std::pair<const char*, const char*> ocultas[] = {
        {"TIPORECEPTOR", "Tipo de titular"}, {"CODIGORECEPTOR", "Código de titular"}, {"NOMBRERECEPTOR", "Nombre del titular"},
        {"BANCOCODIGO", "Banco"}, {"TDOCU", "Tipo de documento"}, {"TDOCUDC", "D.C. tipo de documento"}, {"CHEQUE", "Cheque"},
        {"CHEQUEDC", "D.C. cheque"}, {"LUGAREMISION", "Lugar de emisión"}, {"DOMICILIO", "Domicilio"},
        {"IMPORTEENLETRAS", "Importe en letras"}, {"OBSERVACIONES", "Observaciones"}, {"CARTA", "Carta"}, {"EMPRESA", "Empresa"}};
    for (const auto& [c, t] : titulos) modulo_->Lista().setLabel(QString::fromLatin1(c), QString::fromUtf8(t));
    // These fields get a title too, so that a column the user brings back has a readable heading.
    for (const auto& [c, t] : ocultas) {
        modulo_->Lista().setLabel(QString::fromLatin1(c), QString::fromUtf8(t));
        g->setColumnHidden(g->columnOf(QString::fromLatin1(c)), true);
    }
    g->setColumnWidth(g->columnOf(QStringLiteral("NOMBRERECEPTORIMPRIMIR")), 220);
    Importes(modulo_->Lista(), {QStringLiteral("IMPORTE")});
    g->setFooterSums({QStringLiteral("IMPORTE")});
    g->takeDefaultLayout();
}

// The cheque window is a child of this list and refers to its module, so it is closed here, while
// both still exist.
TfrmChequesPrincipal::~TfrmChequesPrincipal()
{
    if (ventana_) ventana_->close();
}

QWidget* TfrmChequesPrincipal::recordWindow() const { return ventana_; }

// Reads the rows of the chosen year again and then focuses a cheque: the one given when ano is
// above 0, otherwise the current one.
void TfrmChequesPrincipal::Refresca(int ano, int codigo)
{
    modulo_->RefrescarGridCheques(anos->currentText());
    refresh(ano > 0 ? QVariantMap{{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}} : currentKey());
}

// Tries the rows already loaded first. When the cheque is not among them the list is loaded again
// with the cheque's own year, and the key is focused after that.
void TfrmChequesPrincipal::Localiza(int ano, int codigo)
{
    const QVariantMap clave{{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}};
    if (focusKey(clave)) return;
    modulo_->RefrescarGridCheques(QString::number(ano));
    refresh(clave);
}

// Returns a new window, not yet filled or shown, or null when one is already open, which is then
// brought to the front. Callers take null as nothing left to do, so an edit in progress is not
// replaced.
TfrmCheque* TfrmChequesPrincipal::abreVentana()
{
    if (ventana_) {
        ventana_->raise();
        ventana_->activateWindow();
        return nullptr;
    }
    ventana_ = new TfrmCheque(sesion_, *modulo_, this);
    ventana_->setAttribute(Qt::WA_DeleteOnClose);
    // Runs after a save. The years are read again because the saved cheque may be the first of its
    // year. Signals are blocked while the box is emptied and refilled, since each change of index
    // would reload the list; the single Refresca at the end does it once and focuses the saved
    // cheque.
    ventana_->OnGuardado = [this](int ano, int codigo) {
        // Remembered before clear, so the same year can be chosen again; if it is no longer there
        // the first entry is taken.
        const QString actual = anos->currentText();
        anos->blockSignals(true);
        anos->clear();
        anos->addItems(modulo_->Anos());
        anos->setCurrentIndex(std::max(0, anos->findText(actual)));
        anos->blockSignals(false);
        Refresca(ano, codigo);
    };
    return ventana_;
}

void TfrmChequesPrincipal::createRecord()
{
    if (TfrmCheque* w = abreVentana()) {
        w->NuevoCheque();
        w->show();
    }
}

void TfrmChequesPrincipal::editRecord(const QVariantMap& key)
{
    // While a cheque window is open a request to edit does nothing, not even bring that window to
    // the front.
    if (key.isEmpty() || ventana_) return;
    if (TfrmCheque* w = abreVentana()) {
        // ModificaCheque takes the code first and the year second, the reverse of LeeCheque and
        // Eliminar; both are plain integers, so swapping them would compile. When the cheque no
        // longer exists the window is closed without having been shown, and its delete-on-close
        // attribute disposes of it.
        if (w->ModificaCheque(key.value(QStringLiteral("CODIGO")).toInt(), key.value(QStringLiteral("ANO")).toInt()))
            w->show();
        else
            w->close();
    }
}

// Asks before deleting. The list is read again after a database error too, so it shows what is
// really stored.
void TfrmChequesPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer borrar este cheque?"), 2, true)) return;
    try {
        modulo_->Eliminar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt());
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
    }
    Refresca();
}

// Works in two passes: the first collects the selected cheques that have no print date and warns
// about the others, the second prints them one by one. Returns how many were marked as printed,
// which can be fewer than were selected.
int TfrmChequesPrincipal::ImprimeCheques()
{
    QList<QPair<int, int>> guardados;
    const db::RecordSet& l = modulo_->Lista();
    for (int fila : grid()->selectedRecordRows()) {
        const int ano = l.valueAt(fila, l.fieldIndex(QStringLiteral("ANO"))).toInt();
        const int codigo = l.valueAt(fila, l.fieldIndex(QStringLiteral("CODIGO"))).toInt();
        const QVariant impreso = l.valueAt(fila, l.fieldIndex(QStringLiteral("FECHAIMPRESION")));
        if (impreso.isValid() && !impreso.isNull()) {
            MensajeAviso(QStringLiteral("El cheque %1/%2 ya fue impreso el %3 y no se puede volver a imprimir.")
                             .arg(ano)
                             .arg(codigo)
                             .arg(impreso.toDate().toString(QStringLiteral("dd/MM/yyyy"))));
            continue;
        }
        guardados << qMakePair(ano, codigo);
    }
    int marcados = 0;
    for (const auto& [ano, codigo] : guardados) {
        db::RecordSet cheque, empresa;
        modulo_->AbreImpresion(cheque, ano, codigo);
        empresa.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :CODIGO"));
        empresa.setParam(QStringLiteral("CODIGO"), sesion_.EmpresaCodigo());
        empresa.open(sesion_.Conexion());
        TVelMultiprint impresora;
        // Set by the callback after printing. A preview that is closed without printing leaves it
        // false, and the cheque is not marked. The lambda refers to this local, which is why both
        // it and the printer live within one turn of the loop.
        bool imprimido = false;
        impresora.Empresa = sesion_.EmpresaCodigo();
        impresora.Title = windowTitle();
        impresora.SetConnection(&sesion_.Conexion());
        impresora.SetDataset(QStringLiteral("Cheque"), &cheque);
        impresora.SetDataset(QStringLiteral("Empresa"), &empresa);
        impresora.OnAfterPrint = [&imprimido](TVelMultiprint&) { imprimido = true; };
        PedidoImpresion pedido;
        pedido.codigoTipo = kTipoCheque;
        // The count is of the cheques left after the first pass. Two selected with one already
        // printed leave one, which is previewed; three with one already printed leave two, which
        // go straight to the printer.
        pedido.destino = guardados.size() == 1 ? outPrinterPreview : outDirectPrinter;
        try {
            // A false result can mean that there is no model or that the user cancelled the choice
            // between several. The check below tells them apart, so the message appears just when
            // there is no model. In both cases the rest of the batch is dropped.
            if (!ImprimeConModelo(impresora, sesion_.Conexion(), sesion_.EmpresaCodigo(), pedido)) {
                // Several models and the picker cancelled: the clerk chose not to print.
                if (!hayModeloCheque(sesion_.Conexion(), sesion_.EmpresaCodigo()))
                    MensajeAviso(QStringLiteral("No hay ningún modelo de cheque para esta empresa."), true);
                break;
            }
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error imprimiendo el cheque:\r\n") + QString::fromUtf8(e.what()), true);
            // An error ends the batch as well, but the cheques printed before it stay marked and
            // the list is still refreshed.
            break;
        }
        if (imprimido) {
            // Marked straight after its own printing and not at the end, so a failure in a later
            // cheque does not lose the mark of this one.
            modulo_->MarcaImpreso(ano, codigo);
            ++marcados;
        }
    }
    Refresca();
    return marcados;
}

// ---- cheque window ----

TfrmCheque::TfrmCheque(TContextoSesion& sesion, TDMCheques& modulo, QWidget* parent)
    : QDialog(parent), sesion_(sesion), modulo_(modulo)
{
    setObjectName(QStringLiteral("frmCheque"));
    setWindowTitle(QStringLiteral("Cheque"));
    setWindowFlag(Qt::Window);
    auto* pestanas = new QTabWidget(this);
    auto* hoja = new QWidget(pestanas);
    auto* form = new QGridLayout(hoja);
    int fila = 0;
    // Places a label and its control in the current row. It captures fila by reference, so each
    // increment below moves the following pairs down.
    auto par = [&](const QString& etiqueta, QWidget* w, int col = 0) {
        form->addWidget(new QLabel(etiqueta, hoja), fila, col);
        form->addWidget(w, fila, col + 1);
    };
    codigo = new QLabel(hoja);
    QFont negrita = codigo->font();
    negrita.setBold(true);
    codigo->setFont(negrita);
    par(QStringLiteral("Código:"), codigo);
    lugar = new QLineEdit(hoja);
    par(QStringLiteral("Lugar emisión:"), lugar, 2);
    ++fila;
    emision = Fecha(hoja);
    vencimiento = Fecha(hoja);
    par(QStringLiteral("Emisión:"), emision);
    par(QStringLiteral("Vencimiento:"), vencimiento, 2);
    ++fila;
    importe = new QLineEdit(hoja);
    banco = new QComboBox(hoja);
    par(QStringLiteral("Importe:"), importe);
    par(QStringLiteral("Banco:"), banco, 2);
    ++fila;
    enLetras = new QLabel(hoja);
    enLetras->setWordWrap(true);
    form->addWidget(enLetras, fila, 1, 1, 3);
    ++fila;
    tipoTitular = new QComboBox(hoja);
    tipoTitular->addItems(kTiposTitular);
    titular = new QComboBox(hoja);
    nombreLibre = new QLineEdit(hoja);
    nombreLibre->setMaxLength(250);
    par(QStringLiteral("Titular:"), tipoTitular);
    auto* caja = new QHBoxLayout;
    caja->addWidget(titular, 1);
    caja->addWidget(nombreLibre, 1);
    form->addLayout(caja, fila, 2, 1, 2);
    ++fila;
    tdocu = new QLineEdit(hoja);
    tdocuDC = new QLineEdit(hoja);
    numeroCheque = new QLineEdit(hoja);
    chequeDC = new QLineEdit(hoja);
    // The check digits are calculated and therefore read-only. The event filter lets a double
    // click unlock them for typing by hand.
    for (QLineEdit* dc : {tdocuDC, chequeDC}) {
        dc->setReadOnly(true);
        dc->setMaximumWidth(40);
        dc->installEventFilter(this);
    }
    auto* td = new QHBoxLayout;
    td->addWidget(tdocu);
    td->addWidget(tdocuDC);
    auto* ch = new QHBoxLayout;
    ch->addWidget(numeroCheque);
    ch->addWidget(chequeDC);
    form->addWidget(new QLabel(QStringLiteral("T. documento:"), hoja), fila, 0);
    form->addLayout(td, fila, 1);
    form->addWidget(new QLabel(QStringLiteral("Cheque:"), hoja), fila, 2);
    form->addLayout(ch, fila, 3);
    ++fila;
    facturas = new QTableWidget(0, 5, hoja);
    facturas->setHorizontalHeaderLabels({QStringLiteral("Año"), QStringLiteral("Serie"), QStringLiteral("Número"),
                                         QStringLiteral("Factura"), QStringLiteral("Total")});
    facturas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    facturas->setSelectionBehavior(QAbstractItemView::SelectRows);
    facturas->horizontalHeader()->setStretchLastSection(true);
    form->addWidget(facturas, fila, 0, 1, 4);
    ++fila;
    anadir = new QPushButton(QStringLiteral("Añadir"), hoja);
    quitar = new QPushButton(QStringLiteral("Eliminar"), hoja);
    auto* bf = new QHBoxLayout;
    bf->addStretch();
    bf->addWidget(anadir);
    bf->addWidget(quitar);
    form->addLayout(bf, fila, 0, 1, 4);
    ++fila;
    observaciones = new QTextEdit(hoja);
    // Notes are stored as plain text, so pasted formatting is refused at the editor.
    observaciones->setAcceptRichText(false);
    observaciones->setMaximumHeight(60);
    par(QStringLiteral("Observaciones:"), observaciones);
    // par puts the box in a single column; adding it again gives it the remaining three.
    form->addWidget(observaciones, fila, 1, 1, 3);
    pestanas->addTab(hoja, QStringLiteral("Cheque"));

    auto* hojaCarta = new QWidget(pestanas);
    auto* vc = new QVBoxLayout(hojaCarta);
    rehacerCarta = new QPushButton(QStringLiteral("Rehacer"), hojaCarta);
    rehacerCarta->setToolTip(QStringLiteral("Rehacer Carta"));
    carta = new QTextEdit(hojaCarta);
    QFont calibri(QStringLiteral("Calibri"));
    calibri.setPointSize(10);
    carta->document()->setDefaultFont(calibri);
    vc->addWidget(rehacerCarta, 0, Qt::AlignLeft);
    vc->addWidget(carta, 1);
    pestanas->addTab(hojaCarta, QStringLiteral("Carta"));

    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    aceptar->setDefault(true);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(pestanas, 1);
    v->addLayout(botones);
    resize(720, 560);

    // Company bank accounts.
    {
        db::Transaction t(sesion.Conexion());
        db::Query q(t, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :E ORDER BY CODIGO"));
        q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).execute();
        // The blank first entry carries a null value and means "no bank"; muestra also falls back
        // to it when the stored bank is not in the list.
        banco->addItem(QString(), QVariant());
        while (q.next()) banco->addItem(q.field(1).asString(), q.field(0).asInt());
    }

    // Marks the cheque as changed, except while muestra is filling the controls. closeEvent asks
    // about unsaved work on the strength of this mark.
    auto cambio = [this] {
        if (!cargando_) cambiado_ = true;
    };
    connect(emision, &QDateEdit::dateChanged, this, [this, cambio](const QDate& d) {
        if (cargando_) return;
        cambio();
        // The module applies the new date to cheque_, and the label is written again from its year
        // and number.
        modulo_.CambiaFechaEmision(cheque_, d);
        codigo->setText(QStringLiteral("%1/%2").arg(cheque_.Ano).arg(cheque_.Codigo));
    });
    connect(importe, &QLineEdit::editingFinished, this, [this, cambio] {
        if (cargando_) return;
        // This signal also comes when the user merely leaves the box. A typed 100 over a stored
        // 100 stops here, as does an empty box when there was no amount. An empty box over a
        // stored 100 goes on and removes the amount.
        const std::optional<Currency> v = Currency::parseDisplay(importe->text().trimmed().toStdString());
        const bool tenia = cheque_.Importe.isValid() && !cheque_.Importe.isNull();
        // Leaving the amount as shown changes nothing.
        if (v ? tenia && cheque_.Importe.value<Currency>() == *v : !tenia && importe->text().trimmed().isEmpty()) return;
        cambio();
        // A typed amount is kept to two decimals: 12.344 becomes 12.34. The amount in words is
        // shown again from the cheque after the change.
        TDMCheques::CambiaImporte(cheque_, v ? QVariant::fromValue(v->rounded(2)) : QVariant());
        enLetras->setText(cheque_.ImporteEnLetras);
    });
    // textEdited comes from the user's typing and not from setText, so filling the window does not
    // pass through here. The digit follows each keystroke and is cleared when the text is not a
    // number.
    connect(tdocu, &QLineEdit::textEdited, this, [this, cambio] {
        cambio();
        const QVariant v = Entero(tdocu);
        tdocuDC->setText(v.isValid() ? QString::number(cheques::DigitoTDocu(v.toLongLong())) : QString());
    });
    // Calculated when the editing ends and not per keystroke, because the calculation shows a
    // warning when the document type does not serve.
    connect(numeroCheque, &QLineEdit::editingFinished, this, [this] {
        if (!cargando_) calculaDigitoCheque();
    });
    // activated reports a choice made by the user; muestra can therefore set the combo without
    // marking the cheque as changed.
    connect(tipoTitular, &QComboBox::activated, this, [this, cambio] {
        cambio();
        ControlarReceptor();
    });
    for (QLineEdit* e : {lugar, nombreLibre}) connect(e, &QLineEdit::textEdited, this, cambio);
    connect(titular, &QComboBox::activated, this, cambio);
    connect(anadir, &QPushButton::clicked, this, [this] {
        // Brings the holder chosen on screen into cheque_ before it is tested. A "Libre" holder
        // has no code, so it stops at the warning.
        leeControles();
        if (!cheque_.CodigoReceptor.isValid() || cheque_.CodigoReceptor.isNull() || cheque_.CodigoReceptor.toInt() <= 0) {
            MensajeAviso(QStringLiteral("No se puede filtrar facturas sin especificar el titular."));
            return;
        }
        TfrmChequeFacturasAjenas picker(modulo_, this);
        picker.FiltrarPorTitular(cheque_.TipoReceptor, cheque_.CodigoReceptor.toInt(), titular->currentText());
        if (picker.exec() == QDialog::Accepted) AnadeFacturas(picker.Elegidas());
    });
    connect(quitar, &QPushButton::clicked, this, [this] {
        const int f = facturas->currentRow();
        if (f < 0) return;
        if (!MensajePregunta(QStringLiteral("¿Está seguro de querer quitar la factura?"), 2, true)) return;
        QuitaFactura(f);
    });
    connect(rehacerCarta, &QPushButton::clicked, this, [this] { ComponerCarta(); });
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    // Cancelling goes through close, and so through the question about unsaved changes in
    // closeEvent.
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
}

// The digit needs the document type as well as the cheque number. When it cannot be worked out a
// warning is shown and the digit already in the box stays.
void TfrmCheque::calculaDigitoCheque()
{
    const std::optional<int> d = cheques::DigitoCheque(tdocu->text().trimmed(), numeroCheque->text().trimmed());
    if (!d) {
        MensajeAviso(QStringLiteral("Para calcular el dígito de control del cheque se necesita un tipo de documento correcto."));
        return;
    }
    cambiado_ = true;
    chequeDC->setText(QString::number(*d));
}

void TfrmCheque::NuevoCheque()
{
    cheque_ = modulo_.NuevoCheque();
    muestra();
}

// Returns false, with the window untouched, when the cheque is not found. A cheque already printed
// can still be opened; the user is just warned.
bool TfrmCheque::ModificaCheque(int codigoCheque, int ano)
{
    std::optional<TCheque> c = modulo_.LeeCheque(ano, codigoCheque);
    if (!c) return false;
    cheque_ = *c;
    if (cheque_.FechaImpresion.isValid())
        MensajeAviso(QStringLiteral("Este cheque ya ha sido imprimido.\r\nAsegúrese de haber destruído el cheque anterior o podría pagar "
                                    "por duplicado."));
    muestra();
    return true;
}

// Copies cheque_ into the controls. cargando_ stays up throughout, so the handlers that fire
// meanwhile neither mark a change nor write back into the cheque. The holder kind is set before
// ControlarReceptor, which reads it from the combo, and the change mark is cleared last.
void TfrmCheque::muestra()
{
    cargando_ = true;
    codigo->setText(QStringLiteral("%1/%2").arg(cheque_.Ano).arg(cheque_.Codigo));
    // The minimum date is how these boxes show that there is no date.
    emision->setDate(cheque_.FechaEmision.isValid() ? cheque_.FechaEmision : emision->minimumDate());
    vencimiento->setDate(cheque_.FechaVencimiento.isValid() ? cheque_.FechaVencimiento : vencimiento->minimumDate());
    // Every decimal the stored amount holds, so an untouched amount is not rounded on saving.
    importe->setText(widgets::FieldBinder::numberText(cheque_.Importe, 2, Currency::kDecimals));
    enLetras->setText(cheque_.ImporteEnLetras);
    banco->setCurrentIndex(std::max(0, banco->findData(cheque_.BancoCodigo)));
    tipoTitular->setCurrentIndex(std::max(0, tipoTitular->findText(cheque_.TipoReceptor)));
    nombreLibre->setText(cheque_.NombreReceptor);
    tdocu->setText(Texto(cheque_.TDocu));
    tdocuDC->setText(Texto(cheque_.TDocuDC));
    numeroCheque->setText(Texto(cheque_.Cheque));
    chequeDC->setText(Texto(cheque_.ChequeDC));
    lugar->setText(cheque_.LugarEmision);
    observaciones->setPlainText(cheque_.Observaciones);
    if (cheque_.Carta.isEmpty()) carta->clear();
    else carta->setHtml(cheque_.Carta);
    ControlarReceptor();
    muestraFacturas();
    cargando_ = false;
    cambiado_ = false;
}

// Shows either the list of holders or the box for a free name, and refills the list for the chosen
// kind. Used both when a cheque is shown and when the user changes the kind.
void TfrmCheque::ControlarReceptor()
{
    const QString tipo = tipoTitular->currentText();
    const bool libre = tipo == u"Libre";
    titular->setVisible(!libre);
    nombreLibre->setVisible(libre);
    if (libre) {
        cheque_.CodigoReceptor = QVariant();
        return;
    }
    // The code is kept just while the kind matches the one in the cheque, because customer 12 and
    // supplier 12 are different parties. Changing from "Cliente" to "Proveedor" gives a blank
    // holder, and going straight back selects customer 12 again. Passing through "Libre" clears
    // the code, so it is then gone.
    const QVariant actual = cheque_.TipoReceptor == tipo ? cheque_.CodigoReceptor : QVariant();
    titular->clear();
    // The blank entry means that no holder is chosen; a code missing from the list ends up here
    // too, since findData gives -1 and the maximum turns it into 0.
    titular->addItem(QString(), QVariant());
    for (const auto& [c, n] : Titulares(sesion_, tipo)) titular->addItem(n, c);
    titular->setCurrentIndex(std::max(0, actual.isValid() ? titular->findData(actual.toInt()) : 0));
}

// Copies the controls into cheque_, the reverse of muestra. It runs before anything that uses the
// cheque as a whole: adding or removing invoices, composing the letter and saving.
void TfrmCheque::leeControles()
{
    cheque_.FechaEmision = emision->date() == emision->minimumDate() ? QDate() : emision->date();
    cheque_.FechaVencimiento = vencimiento->date() == vencimiento->minimumDate() ? QDate() : vencimiento->date();
    // An amount equal to the stored one is left alone, so a stored value with more than two
    // decimals keeps them. A different one is rounded to two, and an empty or unreadable text
    // leaves the cheque without an amount.
    const std::optional<Currency> v = Currency::parseDisplay(importe->text().trimmed().toStdString());
    if (!v && !importe->text().trimmed().isEmpty()) {
        // Left as typed: the amount is taken as missing.
        TDMCheques::CambiaImporte(cheque_, QVariant());
    } else if (v && (!cheque_.Importe.isValid() || cheque_.Importe.isNull() || cheque_.Importe.value<Currency>() != *v)) {
        TDMCheques::CambiaImporte(cheque_, QVariant::fromValue(v->rounded(2)));
    } else if (!v) {
        TDMCheques::CambiaImporte(cheque_, QVariant());
    }
    cheque_.BancoCodigo = banco->currentData();
    cheque_.TipoReceptor = tipoTitular->currentText();
    // A holder is identified either by a name or by a code, not by both: "Libre" keeps the typed
    // name and drops the code, the other kinds keep the code and drop the name.
    if (cheque_.TipoReceptor == u"Libre") {
        cheque_.CodigoReceptor = QVariant();
        cheque_.NombreReceptor = nombreLibre->text();
    } else {
        cheque_.CodigoReceptor = titular->currentData();
        cheque_.NombreReceptor.clear();
    }
    cheque_.TDocu = Entero(tdocu);
    cheque_.TDocuDC = Entero(tdocuDC);
    cheque_.Cheque = Entero(numeroCheque);
    cheque_.ChequeDC = Entero(chequeDC);
    cheque_.LugarEmision = lugar->text();
    cheque_.Observaciones = observaciones->toPlainText();
    // Whether the letter is empty is judged by its plain text, because toHtml returns a complete
    // HTML page even for an empty editor.
    cheque_.Carta = carta->toPlainText().trimmed().isEmpty() ? QString() : carta->toHtml();
}

// Row i of the table is element i of cheque_.Facturas. QuitaFactura removes by row number, so this
// match has to hold.
void TfrmCheque::muestraFacturas()
{
    facturas->setRowCount(int(cheque_.Facturas.size()));
    for (int i = 0; i < cheque_.Facturas.size(); ++i) {
        const TFacturaCheque& f = cheque_.Facturas[i];
        const QStringList celdas{QString::number(f.Ano), f.Serie, QString::number(f.Numero), f.FacturaNumero,
                                 QString::fromStdString(f.Total.toDisplayString(2))};
        for (int c = 0; c < celdas.size(); ++c) facturas->setItem(i, c, new QTableWidgetItem(celdas[c]));
    }
}

// Brings the amount into line with the invoices after they have changed. igualAntes must be worked
// out before the change. Invoices of 100 and 50 with an amount of 150 follow without a question:
// taking out the 50 sets 100. If the amount had been 140 the user is asked first.
void TfrmCheque::ajustaImporte(bool igualAntes)
{
    const Currency suma = TDMCheques::SumaFacturas(cheque_);
    // A cheque without an amount takes the sum directly, since there is nothing typed to lose.
    const bool vacio = !cheque_.Importe.isValid() || cheque_.Importe.isNull();
    bool poner = vacio || igualAntes;
    // No question either when the amount already equals the new sum.
    if (!poner && cheque_.Importe.value<Currency>() != suma)
        poner = MensajePregunta(QStringLiteral("El importe de las facturas no coincide con el indicado. ¿Desea recalcular el importe?"), 1, true);
    if (poner) {
        TDMCheques::CambiaImporte(cheque_, QVariant::fromValue(suma));
        importe->setText(QString::fromStdString(suma.toDisplayString(2)));
        enLetras->setText(cheque_.ImporteEnLetras);
    }
}

void TfrmCheque::AnadeFacturas(const QList<TFacturaCheque>& nuevas)
{
    // The controls are read first, so the comparison below uses the amount now on screen and not
    // the last one stored in cheque_.
    leeControles();
    const bool igual = cheque_.Importe.isValid() && !cheque_.Importe.isNull() && cheque_.Importe.value<Currency>() == TDMCheques::SumaFacturas(cheque_);
    // An invoice already linked to the cheque is skipped, so choosing it twice does not count it
    // twice in the sum.
    for (const TFacturaCheque& f : nuevas)
        if (!cheque_.Facturas.contains(f)) cheque_.Facturas << f;
    cambiado_ = true;
    muestraFacturas();
    ajustaImporte(igual);
}

void TfrmCheque::QuitaFactura(int fila)
{
    if (fila < 0 || fila >= cheque_.Facturas.size()) return;
    leeControles();
    // Compared before the invoice is removed; afterwards the old sum could no longer be known.
    const bool igual = cheque_.Importe.isValid() && !cheque_.Importe.isNull() && cheque_.Importe.value<Currency>() == TDMCheques::SumaFacturas(cheque_);
    cheque_.Facturas.removeAt(fila);
    cambiado_ = true;
    muestraFacturas();
    ajustaImporte(igual);
}

// Replaces the text of the letter, including changes made by hand, with one composed from the
// current amount and invoice numbers. A missing amount is passed as zero. The result stays in the
// editor until leeControles takes it into the cheque.
void TfrmCheque::ComponerCarta()
{
    leeControles();
    QStringList numeros;
    for (const TFacturaCheque& f : cheque_.Facturas) numeros << f.FacturaNumero;
    const Currency imp = cheque_.Importe.isValid() && !cheque_.Importe.isNull() ? cheque_.Importe.value<Currency>() : Currency();
    carta->setHtml(cheques::ComponerCarta(imp, cheque_.ImporteEnLetras, numeros));
    cambiado_ = true;
}

// Saves and closes; when the module refuses, it shows the reason, leaves the window open with its
// data and returns false.
bool TfrmCheque::Aceptar()
{
    leeControles();
    try {
        modulo_.GuardarCheque(cheque_);
    } catch (const EVelmora& e) {
        // The start of the message decides between a warning and an error box, so rewording those
        // two messages in the module would change how they are shown.
        if (e.message().startsWith(QStringLiteral("Los campos")) || e.message().startsWith(QStringLiteral("Error de validación")))
            MensajeAviso(e.message());
        else
            MensajeError(e.message());
        return false;
    }
    // Cleared before close, which would otherwise ask about unsaved changes that have just been
    // saved. The list is told first, while the window is still open.
    cambiado_ = false;
    if (OnGuardado) OnGuardado(cheque_.Ano, cheque_.Codigo);
    close();
    return true;
}

void TfrmCheque::closeEvent(QCloseEvent* event)
{
    // Refusing the question ignores the event, and the window stays open with the changes intact.
    if (cambiado_ && !MensajePregunta(QStringLiteral("¿Desea salir sin guardar los cambios?"), 2, true)) {
        event->ignore();
        return;
    }
    // Link changes live with the cheque being edited: closing without saving drops them.
    cambiado_ = false;
    QDialog::closeEvent(event);
}

// A double click on either check digit switches it between read-only and editable, and a second
// one locks it again. Returning true consumes the click, so the line edit does not also select its
// text.
bool TfrmCheque::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (watched == tdocuDC || watched == chequeDC)) {
        auto* e = static_cast<QLineEdit*>(watched);
        e->setReadOnly(!e->isReadOnly());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- invoice picker ----

TfrmChequeFacturasAjenas::TfrmChequeFacturasAjenas(TDMCheques& modulo, QWidget* parent) : QDialog(parent), modulo_(modulo)
{
    setObjectName(QStringLiteral("frmChequeFacturasAjenas"));
    setWindowTitle(QStringLiteral("Añadir facturas recibidas al cheque"));
    emisor = new QLineEdit(this);
    emisor->setEnabled(false);
    // The two dates are passed to the query together with the state of this box, which starts
    // unchecked.
    fechaFactura = new QCheckBox(QStringLiteral("Fecha factura:"), this);
    desde = Fecha(this);
    hasta = Fecha(this);
    desde->setDate(reloj::hoy().addDays(-30));
    hasta->setDate(reloj::hoy());
    consultar = new QPushButton(QStringLiteral("Consultar"), this);
    rejilla = new QTableWidget(0, 4, this);
    rejilla->setHorizontalHeaderLabels({QStringLiteral("Año"), QStringLiteral("Serie"), QStringLiteral("Número"), QStringLiteral("Factura")});
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rejilla->horizontalHeader()->setStretchLastSection(true);
    anadir = new QPushButton(QStringLiteral("&Añadir"), this);
    anadir->setEnabled(false);
    terminar = new QPushButton(QStringLiteral("&Terminar"), this);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Emisor:"), this));
    arriba->addWidget(emisor, 1);
    arriba->addWidget(fechaFactura);
    arriba->addWidget(desde);
    arriba->addWidget(hasta);
    arriba->addWidget(consultar);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(anadir);
    abajo->addWidget(terminar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(arriba);
    v->addWidget(rejilla, 1);
    v->addLayout(abajo);
    resize(640, 400);
    connect(consultar, &QPushButton::clicked, this, [this] { consulta(); });
    connect(rejilla, &QTableWidget::itemSelectionChanged, this,
            [this] { anadir->setEnabled(!rejilla->selectionModel()->selectedRows().isEmpty()); });
    connect(anadir, &QPushButton::clicked, this, [this] {
        elegidas_.clear();
        QList<int> filas;
        // The selection model gives the rows in no promised order, so they are sorted and the
        // invoices are handed over as the grid lists them.
        for (const QModelIndex& i : rejilla->selectionModel()->selectedRows()) filas << i.row();
        std::sort(filas.begin(), filas.end());
        for (int f : filas) elegidas_ << candidatas_.value(f);
        accept();
    });
    connect(terminar, &QPushButton::clicked, this, &QDialog::reject);
}

// Sets the holder and runs the first query at once. It has to be called before the dialog is
// shown, because the holder cannot be chosen inside it.
void TfrmChequeFacturasAjenas::FiltrarPorTitular(const QString& tipo, int codigo, const QString& nombre)
{
    tipo_ = tipo;
    codigo_ = codigo;
    emisor->setText(QStringLiteral("%1 - %2").arg(codigo).arg(nombre));
    consulta();
}

// Row i of the grid is element i of candidatas_, on which the add button relies. When the query
// fails the list is emptied as well, so no row remains that belongs to an earlier answer.
void TfrmChequeFacturasAjenas::consulta()
{
    try {
        candidatas_ = modulo_.FacturasSinCheque(tipo_, codigo_, fechaFactura->isChecked(), desde->date(), hasta->date());
    } catch (const EVelmora& e) {
        MensajeAviso(e.message());
        candidatas_.clear();
    }
    rejilla->setRowCount(int(candidatas_.size()));
    for (int i = 0; i < candidatas_.size(); ++i) {
        const TFacturaCheque& f = candidatas_[i];
        const QStringList c{QString::number(f.Ano), f.Serie, QString::number(f.Numero), f.FacturaNumero};
        for (int k = 0; k < c.size(); ++k) rejilla->setItem(i, k, new QTableWidgetItem(c[k]));
    }
}

// ---- search ----

TfrmChequeBusqueda::TfrmChequeBusqueda(TContextoSesion& sesion, TfrmChequesPrincipal& lista, QWidget* parent)
    : QDialog(parent), sesion_(sesion), lista_(lista), modulo_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmChequeBusqueda"));
    setWindowTitle(QStringLiteral("Buscar Cheque"));
    buscarPor = new QComboBox(this);
    // The order of these entries is fixed by the code: muestraEntrada tests their indexes and
    // BuscaCheques uses the index to pick from its table of criteria. A new entry needs its place
    // in all three.
    buscarPor->addItems({QStringLiteral("Codigo"), QStringLiteral("Importe"), QStringLiteral("Titular"), QStringLiteral("Fechas Emision"),
                         QStringLiteral("Fechas Vencimiento"), QStringLiteral("Cheque(SIN DC)"), QStringLiteral("Factura")});
    texto = new QLineEdit(this);
    tipoTitular = new QComboBox(this);
    tipoTitular->addItems(kTiposTitular);
    titular = new QComboBox(this);
    desde = Fecha(this);
    hasta = Fecha(this);
    desde->setDate(reloj::hoy().addDays(-60));
    hasta->setDate(reloj::hoy());
    buscar = new QPushButton(QStringLiteral("Buscar"), this);
    resultados = new QTableWidget(0, 6, this);
    resultados->setHorizontalHeaderLabels({QStringLiteral("Año"), QStringLiteral("Código"), QStringLiteral("Emisión"),
                                           QStringLiteral("Vencimiento"), QStringLiteral("Importe"), QStringLiteral("Titular")});
    resultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultados->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultados->horizontalHeader()->setStretchLastSection(true);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Buscar por:"), this));
    arriba->addWidget(buscarPor);
    for (QWidget* w : std::initializer_list<QWidget*>{texto, tipoTitular, titular, desde, hasta}) arriba->addWidget(w);
    arriba->addWidget(buscar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(arriba);
    v->addWidget(resultados, 1);
    resize(760, 380);
    connect(buscarPor, &QComboBox::currentIndexChanged, this, [this] {
        // The rows found belong to the previous criterion, so they are removed when it changes.
        resultados->setRowCount(0);
        muestraEntrada();
    });
    connect(tipoTitular, &QComboBox::currentIndexChanged, this, [this] { muestraEntrada(); });
    connect(buscar, &QPushButton::clicked, this, [this] { BuscaCheques(); });
    connect(texto, &QLineEdit::returnPressed, this, [this] { BuscaCheques(); });
    connect(resultados, &QTableWidget::cellDoubleClicked, this, [this](int fila, int) { Elige(fila); });
    muestraEntrada();
}

// Shows the inputs of the chosen criterion: 3 and 4 take two dates, 2 takes a holder and the rest
// take a text. A "Libre" holder has no list, so its name is typed in the text box.
void TfrmChequeBusqueda::muestraEntrada()
{
    const int i = buscarPor->currentIndex();
    const bool fechas = i == 3 || i == 4, porTitular = i == 2;
    const bool libre = porTitular && tipoTitular->currentText() == u"Libre";
    texto->setVisible(!fechas && (!porTitular || libre));
    tipoTitular->setVisible(porTitular);
    titular->setVisible(porTitular && !libre);
    desde->setVisible(fechas);
    hasta->setVisible(fechas);
    // Refilled on each call, since the holders depend on the kind. Unlike the cheque window there
    // is no blank entry, so the first holder is selected from the start.
    if (porTitular && !libre) {
        titular->clear();
        for (const auto& [c, n] : Titulares(sesion_, tipoTitular->currentText())) titular->addItem(n, c);
    }
}

void TfrmChequeBusqueda::BuscaCheques()
{
    static const TCriterioCheque criterios[] = {TCriterioCheque::Codigo, TCriterioCheque::Importe, TCriterioCheque::Titular,
                                                TCriterioCheque::FechasEmision, TCriterioCheque::FechasVencimiento,
                                                TCriterioCheque::Cheque, TCriterioCheque::Factura};
    try {
        // The values of hidden inputs are passed too, along with the criterion. The clamp keeps
        // the index within the seven criteria: with nothing chosen, -1 becomes 0. A combo without
        // a current holder gives code 0.
        modulo_.BuscaCheques(criterios[std::clamp(buscarPor->currentIndex(), 0, 6)], texto->text(), tipoTitular->currentText(),
                             titular->currentData().toInt(), desde->date(), hasta->date());
    } catch (const std::exception&) {
        MensajeError(QStringLiteral("Error en la búsqueda. Asegurese de haber completado todos los parametros."), true);
        return;
    }
    db::RecordSet& r = modulo_.Busqueda();
    resultados->setRowCount(r.rowCount());
    int fila = 0;
    // The row number advances together with the record, so the rows keep the order of the result.
    for (r.first(); !r.eof(); r.next(), ++fila) {
        const QVariant imp = r.value(QStringLiteral("IMPORTE"));
        const QStringList c{r.value(QStringLiteral("ANO")).toString(), r.value(QStringLiteral("CODIGO")).toString(),
                            r.value(QStringLiteral("FECHAEMISION")).toDate().toString(QStringLiteral("dd/MM/yyyy")),
                            r.value(QStringLiteral("FECHAVENCIMIENTO")).toDate().toString(QStringLiteral("dd/MM/yyyy")),
                            imp.isNull() ? QString() : QString::fromStdString(imp.value<Currency>().toDisplayString(2)),
                            r.value(QStringLiteral("NOMBRERECEPTORIMPRIMIR")).toString()};
        for (int k = 0; k < c.size(); ++k) resultados->setItem(fila, k, new QTableWidgetItem(c[k]));
    }
}

// Takes the year and code back from the text of the first two columns, so these must stay where
// they are. The list is moved to the cheque before the dialog closes.
void TfrmChequeBusqueda::Elige(int fila)
{
    if (fila < 0 || fila >= resultados->rowCount()) return;
    lista_.Localiza(resultados->item(fila, 0)->text().toInt(), resultados->item(fila, 1)->text().toInt());
    accept();
}

TfrmChequesPrincipal* AbreCheques(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmChequesPrincipal>(QStringLiteral("frmChequesPrincipal"), [&]() -> TfrmChequesPrincipal* {
        auto* w = new TfrmChequesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Registers how to open the list by its window name. The main module is looked up when the window
// is requested and not now, so this can run before that module exists; if it is still missing
// then, the opener returns null.
void InstalaVentanasCheques()
{
    widgets::registerOpener(QStringLiteral("frmChequesPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreCheques(dm->Contexto()) : nullptr;
    });
}

} // namespace treasury
