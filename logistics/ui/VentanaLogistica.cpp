/*
 * Builds the window that edits one logistics file with its packages, the modal dialog for a single
 * package, and the function that opens the window. Loading goes from the module's record sets
 * through the field binder into the editors, and saving takes the same path back before the module
 * writes the file. The package grid shows an in-memory copy of the rows, matched to the module's
 * packages by LINEA, so it has to be refilled after each package change. Documents run in a
 * transaction of their own, which is committed only once the file has been saved.
 */
#include "logistics/ui/VentanaLogistica.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "logistics/ui/RejillaMemoria.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"
#include "logistics/Registros.h"

namespace logistics {

namespace {

// Shared by both windows: the package dialog takes it as its unsaved question, and the file window
// asks it in closeEvent.
const QString kPregunta = QStringLiteral("¿Desea salir sin guardar los cambios?");

QComboBox* modos(QWidget* parent, const QString& cero, const QString& uno, bool decimal)
{
    // The exit's mode is a decimal column: its items hold the value as that column does.
    auto* c = new QComboBox(parent);
    const auto valor = [decimal](int m) { return decimal ? QVariant::fromValue(Currency::fromInt(m)) : QVariant(m); };
    c->addItem(cero, valor(mpImporte));
    c->addItem(uno, valor(mpTonelada));
    return c;
}

// A company may use the customers of another one. With EmpresaClientesEmpresa 3 and EmpresaCodigo
// 7 the list is that of company 3; with 0 it is that of company 7.
int empresaClientes(const TAjustesEmpresa& a) { return a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo; }

QLineEdit* cifraEditable(QWidget* parent, widgets::FieldBinder& campos, const QString& campo)
{
    auto* e = new QLineEdit(parent);
    e->setAlignment(Qt::AlignRight);
    campos.bindMoney(e, campo, 2);
    return e;
}

// Not bound to a field, so storing the editors never writes it back. Its text has to be set by
// hand, which muestraTotal and muestraTotales do.
QLineEdit* cifraMostrada(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    e->setAlignment(Qt::AlignRight);
    return e;
}

QString cifra(const QVariant& v) { return widgets::FieldBinder::numberText(v, 2, Currency::kDecimals); }

} // namespace

// ---- package dialog ----

TfrmLogisticaBultos::TfrmLogisticaBultos(TDMLogistica& modulo, QWidget* parent) : widgets::EditWindow(parent), bultos_(&modulo.Bultos())
{
    setObjectName(QStringLiteral("frmLogisticaBultos"));
    setWindowTitle(QStringLiteral("Bultos"));
    // This is the module's own record set and not a copy, so the file window reads an accepted
    // package straight from the module, with no hand-over.
    setRecords(bultos_);
    widgets::FieldBinder& campos = fields();
    const auto texto = [&](const char* campo, int largo) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(largo);
        campos.bind(e, QString::fromLatin1(campo));
        return e;
    };
    refCliente = texto("REFCLIENTE", 250);
    albaran = texto("ALBARAN", 250);
    descripcion = new QPlainTextEdit(this);
    descripcion->setMaximumHeight(70);
    campos.bind(descripcion, QStringLiteral("DESCRIPCION"));
    volumen = cifraEditable(this, campos, QStringLiteral("VOLUMEN"));
    peso = cifraEditable(this, campos, QStringLiteral("PESO"));
    formato = texto("FORMATO", 250);
    almacen = new QLineEdit(this);
    // Nine digits keep the number within a 32-bit int. The validator is a child of the editor and
    // is deleted with it.
    almacen->setValidator(new QIntValidator(0, 999999999, almacen));
    campos.bind(almacen, QStringLiteral("ALMACEN"));
    sector = texto("SECTOR", 10);
    calle = texto("CALLE", 10);
    estanteria = texto("ESTANTERIA", 10);
    fila = texto("FILA", 10);
    importe = cifraEditable(this, campos, QStringLiteral("IMPORTE"));
    cantidad = cifraEditable(this, campos, QStringLiteral("CANTIDAD"));
    modoCalculo = modos(this, QStringLiteral("Cantidad*Importe"), QStringLiteral("Cantidad*(Importe*Tonelada)"), false);
    campos.bind(modoCalculo, QStringLiteral("PRECIOTIPO"));
    total = cifraMostrada(this);
    // The table copies the widget pointers, so it has to come after all the editors are created.
    // The total is listed too: it has no binding, but its field still gets a title.
    const struct { QWidget* w; const char* nombre; const char* campo; const char* titulo; } nombres[] = {
        {refCliente, "edtRefCliente", "REFCLIENTE", "Ref. Cliente"}, {albaran, "edtAlbaran", "ALBARAN", "Alb. Cliente"},
        {descripcion, "memDescripcion", "DESCRIPCION", "Descripcion"}, {volumen, "edtVolumen", "VOLUMEN", "Volumen"},
        {peso, "edtPeso", "PESO", "Peso"}, {formato, "edtFormato", "FORMATO", "Formato"}, {almacen, "edtAlmacen", "ALMACEN", "Almacen"},
        {sector, "edtSector", "SECTOR", "Sector"}, {calle, "edtCalle", "CALLE", "Calle"},
        {estanteria, "edtEstanteria", "ESTANTERIA", "Estanteria"}, {fila, "edtFila", "FILA", "Fila"},
        {importe, "edtImporte", "IMPORTE", "Importe"}, {cantidad, "edtCantidad", "CANTIDAD", "Cantidad"},
        {modoCalculo, "cbModoCalculo", "PRECIOTIPO", "Modo Calculo Importe"}, {total, "edtTotal", "TOTAL", "Total"}};
    for (const auto& n : nombres) {
        n.w->setObjectName(QString::fromUtf8(n.nombre));
        bultos_->setLabel(QString::fromLatin1(n.campo), QString::fromUtf8(n.titulo));
    }

    auto* f = new QGridLayout;
    // The underscore keeps this row counter apart from the member `fila`, an editor that is placed
    // in this same grid. The lambda below captures it by reference, so each increment moves the
    // next pair down a row.
    int fila_ = 0;
    // Each pair takes two grid columns, the label and then its editor: pair 0 uses columns 0 and
    // 1, pair 1 uses columns 2 and 3.
    const auto par = [&](const QString& etiqueta, QWidget* w, int columna) {
        f->addWidget(new QLabel(etiqueta, this), fila_, columna * 2);
        f->addWidget(w, fila_, columna * 2 + 1);
    };
    par(QStringLiteral("Ref. Cliente"), refCliente, 0);
    par(QStringLiteral("Alb. Cliente"), albaran, 1);
    ++fila_;
    f->addWidget(new QLabel(QStringLiteral("Descripcion"), this), fila_, 0);
    // Spans columns 1 to 3, so the text reaches the right edge of the second pair.
    f->addWidget(descripcion, fila_, 1, 1, 3);
    ++fila_;
    par(QStringLiteral("Volumen"), volumen, 0);
    par(QStringLiteral("Peso"), peso, 1);
    ++fila_;
    par(QStringLiteral("Volumen"), formato, 0);
    par(QStringLiteral("Almacen"), almacen, 1);
    ++fila_;
    par(QStringLiteral("Sector"), sector, 0);
    par(QStringLiteral("Calle"), calle, 1);
    ++fila_;
    par(QStringLiteral("Estanteria"), estanteria, 0);
    par(QStringLiteral("Fila"), fila, 1);
    ++fila_;
    par(QStringLiteral("Importe"), importe, 0);
    par(QStringLiteral("Cantidad"), cantidad, 1);
    ++fila_;
    par(QStringLiteral("Modo Calculo Importe:"), modoCalculo, 0);
    par(QStringLiteral("Total"), total, 1);
    body()->addLayout(f);
    aceptar->setText(QStringLiteral("&Aceptar"));
    cancelar->setText(QStringLiteral("&Cancelar"));
    unsavedQuestion = kPregunta;
    // The total follows the figures as they are written.
    connect(bultos_, &db::RecordSet::fieldChanged, this, [this] { muestraTotal(); });
    // The signal only tells of later changes, so the total the package comes with is shown once
    // here. The module must already be on that package when the dialog is built.
    muestraTotal();
}

// Shows the TOTAL held in the record and does no arithmetic of its own. The box is left blank when
// there is no row to read.
void TfrmLogisticaBultos::muestraTotal()
{
    total->setText(registros::enFila(*bultos_) ? cifra(bultos_->value(QStringLiteral("TOTAL"))) : QString());
}

// ---- file window ----

TfrmLogistica::TfrmLogistica(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), sesion_(&sesion), modulo_(std::make_unique<TDMLogistica>(sesion.Conexion(), sesion.Empresa(),
                                             LeeDefectosLogistica(sesion.Conexion(), sesion.EmpresaCodigo()))),
      layouts_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(QStringLiteral("frmLogistica"));
    setWindowTitle(QStringLiteral("Logistica"));
    // Must hold a callable before a package is edited, as editaBulto calls it unchecked and an
    // empty std::function would throw std::bad_function_call.
    ejecutaBulto = [](TfrmLogisticaBultos& d) { return d.exec(); };

    db::RecordSet& r = modulo_->Fichero();
    campos_ = new widgets::FieldBinder(&r, this);
    // A refusal with an empty message shows nothing; the store that was refused still returns
    // false to its caller.
    connect(campos_, &widgets::FieldBinder::refused, this, [](const QString& m) {
        if (!m.isEmpty()) MensajeAviso(m, true);
    });
    const auto dia = [this](const QString& campo) {
        auto* d = new widgets::DateBox(this);
        d->setCalendarPopup(true);
        d->setAllowEmpty(true);
        campos_->bind(d, campo);
        return d;
    };
    const auto hora = [this](const QString& campo) {
        auto* h = new QTimeEdit(this);
        h->setDisplayFormat(QStringLiteral("HH:mm"));
        campos_->bind(h, campo);
        return h;
    };
    fechaEntrada = dia(QStringLiteral("FECHAENTRADA"));
    horaEntrada = hora(QStringLiteral("HORAENTRADA"));
    fechaSalida = dia(QStringLiteral("FECHASALIDA"));
    horaSalida = hora(QStringLiteral("HORASALIDA"));
    cliente = new widgets::TVelEditComboButton(this);
    cliente->SetIncrementalSearch(true);
    codigo = new QLabel(this);
    precioEntrada = cifraEditable(this, *campos_, QStringLiteral("PRECIOENTRADA"));
    precioEntradaTipo = modos(this, QStringLiteral("Importe"), QStringLiteral("Importe*Tonelada"), false);
    precioSalida = cifraEditable(this, *campos_, QStringLiteral("PRECIOSALIDA"));
    precioSalidaTipo = modos(this, QStringLiteral("Importe"), QStringLiteral("Importe*Tonelada"), true);
    campos_->bind(precioEntradaTipo, QStringLiteral("PRECIOENTRADATIPO"));
    campos_->bind(precioSalidaTipo, QStringLiteral("PRECIOSALIDATIPO"));
    totalEntrada = cifraMostrada(this);
    totalSalida = cifraMostrada(this);
    diasFacturados = new QSpinBox(this);
    // QSpinBox stops at 99 by default and clamps what is above. Without this range a file with 120
    // billed days would show 99, and the next store would write 99 back.
    diasFacturados->setRange(0, 999999);
    campos_->bind(diasFacturados, QStringLiteral("DIASFACTURADOS"));
    observaciones = new QPlainTextEdit(this);
    observaciones->setMaximumHeight(60);
    campos_->bind(observaciones, QStringLiteral("OBSERVACIONES"));
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"FECHAENTRADA", "Entrada"}, {"HORAENTRADA", "Hora de entrada"}, {"FECHASALIDA", "Salida"}, {"HORASALIDA", "Hora de salida"},
        {"CLIENTE", "Cliente"}, {"PRECIOENTRADA", "Importe Entrada"}, {"PRECIOENTRADATIPO", "Tipo de importe de entrada"},
        {"PRECIOSALIDA", "Importe Salida"}, {"PRECIOSALIDATIPO", "Tipo de importe de salida"}, {"DIASFACTURADOS", "Dias Facturados"},
        {"OBSERVACIONES", "Observ"}};
    for (const auto& t : titulos) r.setLabel(QString::fromLatin1(t.campo), QString::fromUtf8(t.titulo));
    const struct { QWidget* w; const char* nombre; } nombres[] = {
        {fechaEntrada, "dtFechaEntrada"}, {horaEntrada, "tmHoraEntrada"}, {fechaSalida, "dtFechaSalida"},
        {horaSalida, "tmHoraSalida"}, {cliente, "vecCliente"}, {codigo, "lblCodigo"}, {precioEntrada, "edtPrecioEntrada"},
        {precioEntradaTipo, "cbPrecioEntradaTipo"}, {precioSalida, "edtPrecioSalida"}, {precioSalidaTipo, "cbPrecioSalidaTipo"},
        {totalEntrada, "edtTotalEntrada"}, {totalSalida, "edtTotalSalida"}, {diasFacturados, "edtDiasFacturados"},
        {observaciones, "memObservaciones"}};
    for (const auto& n : nombres) n.w->setObjectName(QString::fromUtf8(n.nombre));

    // Customers: the shared lookup when the program has it, else the company's own list.
    db::RecordSet* lista = nullptr;
    // The shared list counts only when it is already open; a closed one is treated like a missing
    // one and the window runs its own query.
    if (TDMPrincipal* dm = DMPrincipal()) {
        db::RecordSet& c = dm->Consulta(TConsulta::Clientes);
        if (c.isOpen()) lista = &c;
    }
    if (!lista) {
        // Kept in a member because the combo goes on reading the list after the constructor ends.
        // It stays null when the shared list is used.
        clientes_ = std::make_unique<db::RecordSet>();
        clientes_->setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
        clientes_->setParam(QStringLiteral("EMPRESA"), empresaClientes(sesion.Empresa()));
        clientes_->open(sesion.Conexion());
        lista = clientes_.get();
    }
    cliente->SetLookup(lista, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    widgets::bindLookup(*campos_, &r, cliente, QStringLiteral("CLIENTE"));

    auto* l = new QVBoxLayout(this);
    auto* arriba = new QGridLayout;
    // Same scheme of column pairs as in the package dialog, but one label can head several
    // editors, such as a date and its time. The stretch keeps them together on the left.
    const auto fila = [&](int f, int c, const QString& etiqueta, QList<QWidget*> ws) {
        arriba->addWidget(new QLabel(etiqueta, this), f, c * 2);
        auto* h = new QHBoxLayout;
        for (QWidget* w : ws) h->addWidget(w);
        h->addStretch(1);
        arriba->addLayout(h, f, c * 2 + 1);
    };
    fila(0, 0, QStringLiteral("Entrada:"), {fechaEntrada, horaEntrada});
    fila(0, 1, QStringLiteral("Codigo:"), {codigo});
    fila(1, 0, QStringLiteral("Salida:"), {fechaSalida, horaSalida});
    fila(1, 1, QStringLiteral("Dias Facturados:"), {diasFacturados});
    arriba->addWidget(new QLabel(QStringLiteral("Cliente:"), this), 2, 0);
    arriba->addWidget(cliente, 2, 1, 1, 3);
    fila(3, 0, QStringLiteral("Importe Entrada:"), {precioEntrada, precioEntradaTipo});
    fila(3, 1, QStringLiteral("Total Entrada:"), {totalEntrada});
    fila(4, 0, QStringLiteral("Importe Salida:"), {precioSalida, precioSalidaTipo});
    fila(4, 1, QStringLiteral("Total Salida:"), {totalSalida});
    l->addLayout(arriba);

    paginas = new QTabWidget(this);
    auto* pagina = new QWidget(paginas);
    auto* lb = new QVBoxLayout(pagina);
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Bultos:"), pagina));
    anadir = new QPushButton(QStringLiteral("Añadir"), pagina);
    modificar = new QPushButton(QStringLiteral("Modificar"), pagina);
    eliminar = new QPushButton(QStringLiteral("Eliminar"), pagina);
    for (QPushButton* b : {anadir, modificar, eliminar}) cabecera->addWidget(b);
    cabecera->addStretch(1);
    lb->addLayout(cabecera);
    bultos = new widgets::GridView(pagina);
    bultos->setObjectName(QStringLiteral("cxGridBultos"));
    // The grid works on this copy, so moving through its rows does not move the module's current
    // package. That is why ModificarBulto has to look the package up by LINEA.
    filasBultos_ = std::make_unique<db::RecordSet>();
    // The order of these fields must match `columnas` in muestraBultos: the rows are passed as
    // plain value lists, without names. A column added or moved here needs the same change there.
    DefineRejillaMemoria(*filasBultos_, {{"LINEA", "Linea", db::FieldType::Integer}, {"REFCLIENTE", "Ref. Cliente"},
                                         {"DESCRIPCION", "Descripción"}, {"VOLUMEN", "Volumen", db::FieldType::Currency},
                                         {"PESO", "Peso", db::FieldType::Currency}, {"SECTOR", "Sector"},
                                         {"ALMACEN", "Almacen", db::FieldType::Integer}, {"CALLE", "Calle"},
                                         {"ESTANTERIA", "Estanteria"}, {"FILA", "Fila"},
                                         {"CANTIDAD", "Cantidad", db::FieldType::Currency},
                                         {"IMPORTE", "Importe", db::FieldType::Currency}});
    bultos->setKeyFields({QStringLiteral("LINEA")});
    bultos->setRecords(filasBultos_.get());
    // Hidden from the user but still needed in the grid, since lineaActual reads the package's key
    // from this column.
    bultos->setColumnHidden(bultos->columnOf(QStringLiteral("LINEA")), true);
    // Text typed into a cell would only reach the copy and be lost at the next refill. Packages
    // are changed through the dialog, which a double click also opens.
    bultos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    bultos->verticalHeader()->hide();
    bultos->verticalHeader()->setDefaultSectionSize(22);
    lb->addWidget(bultos, 1);
    pie = new QLabel(pagina);
    pie->setObjectName(QStringLiteral("lblPie"));
    lb->addWidget(pie);
    paginas->addTab(pagina, QStringLiteral("Bultos"));
    documentos = new TframeDocumentos(sesion, paginas);
    paginas->addTab(documentos, QStringLiteral("Documentos"));
    l->addWidget(paginas, 1);

    auto* abajo = new QHBoxLayout;
    abajo->addWidget(new QLabel(QStringLiteral("Observ:"), this));
    abajo->addWidget(observaciones, 1);
    l->addLayout(abajo);
    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    aceptar->setDefault(true);
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    l->addLayout(botones);

    // The totals follow the prices and packages as they are written.
    connect(&r, &db::RecordSet::fieldChanged, this, [this] { muestraTotales(); });
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmLogistica::buscaCliente);
    connect(anadir, &QPushButton::clicked, this, &TfrmLogistica::AnadirBulto);
    connect(modificar, &QPushButton::clicked, this, &TfrmLogistica::ModificarBulto);
    connect(eliminar, &QPushButton::clicked, this, &TfrmLogistica::EliminarBulto);
    connect(bultos, &QTableView::doubleClicked, this, &TfrmLogistica::ModificarBulto);
    // The window stays open when the save fails. After a good save guardado_ is set, so this close
    // asks nothing.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (Guardar()) close();
    });
    // Cancelling is a plain close: closeEvent asks about unsaved changes and discards them.
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    resize(900, 620);
}

TfrmLogistica::~TfrmLogistica()
{
    // The documents frame is a Qt child and is deleted by the QWidget destructor, after this
    // class's members are gone. Its pointer is cleared first so that it never refers to a
    // destroyed transaction. This also covers a window deleted without being closed, as
    // AbreFicheroLogistica does on failure.
    documentos->Transaccion = nullptr;
    transaccionDocumentos_.reset();
}

void TfrmLogistica::Nuevo()
{
    modulo_->Nuevo();
    muestra();
}

bool TfrmLogistica::Modificar(int ano, int codigo)
{
    // When the file is missing the editors are left untouched and no document transaction is
    // started.
    if (!modulo_->Modificar(ano, codigo)) return false;
    muestra();
    return true;
}

void TfrmLogistica::muestra()
{
    // Loading has to come before the store below, or the editors' old contents would overwrite the
    // file just opened.
    campos_->load();
    // A new file takes what the editors show for its empty fields, as the one opened.
    campos_->store();
    // Comes after the store, so that values the editors themselves filled in do not count as
    // changes and an untouched file closes without a question.
    modulo_->MarcaSinCambios();
    // The code is padded with zeros to five digits: year 2024 and code 37 give 2024/00037.
    codigo->setText(QStringLiteral("%1/%2").arg(modulo_->Ano()).arg(modulo_->Codigo(), 5, 10, QLatin1Char('0')));
    muestraBultos();
    // The layout is restored once the packages are there to fit the columns to.
    if (!layouts_->restored()) layouts_->restore({bultos});
    muestraTotales();
    preparaDocumentos();
}

// Refills the grid and the footer from the module's packages and then puts the selection back on
// the same package by its LINEA, since row numbers can shift.
void TfrmLogistica::muestraBultos()
{
    const db::RecordSet& b = modulo_->Bultos();
    // Read before the refill, while the grid still holds the row the user was on.
    const int actual = lineaActual();
    static const char* const columnas[] = {"LINEA", "REFCLIENTE", "DESCRIPCION", "VOLUMEN", "PESO", "SECTOR", "ALMACEN", "CALLE",
                                           "ESTANTERIA", "FILA", "CANTIDAD", "IMPORTE"};
    QList<QVariantList> filas;
    Currency peso;
    for (int i = 0; i < b.rowCount(); ++i) {
        QVariantList fila;
        for (const char* c : columnas) fila << b.valueAt(i, b.fieldIndex(QString::fromLatin1(c)));
        filas << fila;
        // A plain sum of PESO that does not multiply by CANTIDAD: packages of 100 and 250.5 give
        // 350.5, whatever their quantities.
        peso += registros::importeEn(b, i, QStringLiteral("PESO"));
    }
    LlenaRejillaMemoria(*filasBultos_, filas);
    pie->setText(QStringLiteral("Bultos: %1    Peso: %2").arg(b.rowCount()).arg(cifra(QVariant::fromValue(peso))));
    if (b.rowCount() == 0) return;
    if (actual <= 0 || !bultos->focusKey(actual)) bultos->focusKey(registros::enteroEn(b, b.rowCount() - 1, QStringLiteral("LINEA")));
}

void TfrmLogistica::muestraTotales()
{
    const db::RecordSet& r = modulo_->Fichero();
    const bool fila = registros::enFila(r);
    // Both totals are read from the record as they stand; nothing is calculated here.
    totalEntrada->setText(fila ? cifra(r.value(QStringLiteral("PRECIOENTRADATOTAL"))) : QString());
    totalSalida->setText(fila ? cifra(r.value(QStringLiteral("PRECIOSALIDATOTAL"))) : QString());
}

bool TfrmLogistica::recoge()
{
    // The binder's refused signal has already shown the reason, so callers only need to stop.
    if (!campos_->store()) return false;
    widgets::updateLookups(this);
    return true;
}

bool TfrmLogistica::Modificado()
{
    // A value the record refuses cannot be compared with the saved one, so it counts as a change
    // and closing will ask instead of silently dropping it.
    if (!recoge()) return true;
    // Asked after the editors are stored, so text typed but not yet written to the record is
    // counted too.
    return modulo_->Modificado();
}

bool TfrmLogistica::Guardar()
{
    try {
        if (!recoge()) return false;
        if (modulo_->Bultos().rowCount() == 0) {
            MensajeAviso(QStringLiteral("No se pueden aceptar entradas sin como minimo un bulto.\rCree un bulto o bien salga cancelando."), true);
            return false;
        }
        if (!modulo_->GuardarLogistica()) return false;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return false;
    } catch (const db::Error& e) {
        // A validation error is worded around the field given in its detail; other errors get the
        // general database text.
        MensajeError(e.isValidation() ? QStringLiteral("El campo\r\n") + e.detail()
                                      : QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e),
                     true);
        return false;
    }
    // The documents follow the file's key (a new file may have been renumbered) and are kept
    // with it.
    const int ano = modulo_->Ano(), cod = modulo_->Codigo();
    // The file is already saved at this point. There is no transaction once an earlier save has
    // committed it, and the documents are then skipped.
    if (transaccionDocumentos_) {
        const QString a = QString::number(ano), c = QString::number(cod);
        // The frame holds its keys as text, hence the conversion. If a new file was shown as
        // 2024/12 but saved as 2024/15, the documents are moved from key 12 to 15 before the
        // commit.
        if (documentos->OrigenID2 != a || documentos->OrigenID3 != c) documentos->CambiaCodigo(documentos->OrigenID1, a, c, QString());
        // Posts a document row still being edited, so that the commit includes it.
        documentos->PostPendiente();
        try {
            transaccionDocumentos_->commit();
        } catch (const db::Error& e) {
            // A failure here is reported but does not undo the file, which was saved separately.
            // Guardar still returns true and the window closes.
            MensajeError(QStringLiteral("Ha ocurrido un error guardando los documentos:\r\n") + TextoErrorBaseDatos(e), true);
        }
        documentos->Transaccion = nullptr;
        transaccionDocumentos_.reset();
    }
    // From here on closeEvent neither asks about changes nor cancels the module.
    guardado_ = true;
    codigo->setText(QStringLiteral("%1/%2").arg(ano).arg(cod, 5, 10, QLatin1Char('0')));
    emit Guardado(ano, cod);
    return true;
}

void TfrmLogistica::preparaDocumentos()
{
    const TAjustesEmpresa& a = sesion_->Empresa();
    // Must run first, because the documents folder below is taken from the settings it loads.
    documentos->CargaAjustes(a);
    // Held until the file is saved; dropped with it when the window closes without saving.
    documentos->Transaccion = nullptr;
    // The assignment destroys any transaction held before, which is why the frame's pointer is
    // cleared first and set again only further down.
    transaccionDocumentos_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::ReadCommitted);
    documentos->RutaDocumentos = documentos->Ajustes.Rutas.Carpeta(QStringLiteral("logistica"));
    documentos->OrigenTabla = QStringLiteral("logistica");
    documentos->Empresa = a.EmpresaCodigo;
    documentos->OrigenID1 = QString::number(a.EmpresaCodigo);
    documentos->OrigenID2 = QString::number(modulo_->Ano());
    // For a new file this code is provisional; Guardar moves the documents if the file ends up
    // with another.
    documentos->OrigenID3 = QString::number(modulo_->Codigo());
    documentos->OrigenID4 = QString(QLatin1String(""));
    documentos->Transaccion = transaccionDocumentos_.get();
    // Comes last, once the frame has its folder, its keys and its transaction.
    documentos->Inicializa();
}

int TfrmLogistica::lineaActual() const
{
    // Without a current row the result is 0, which callers take as no package.
    const QModelIndex i = bultos->currentIndex();
    if (!i.isValid() || !bultos->records()) return 0;
    return bultos->cellValue(i.row(), QStringLiteral("LINEA")).toInt();
}

// The package dialog over the current package, its total and the file's following it.
int TfrmLogistica::editaBulto()
{
    // The caller must already have put the module on the package, with NuevoBulto or moveTo,
    // because the dialog edits whichever row is current.
    TfrmLogisticaBultos d(*modulo_, this);
    d.start();
    const int r = ejecutaBulto(d);
    // A package not accepted leaves the file as it was.
    db::RecordSet& b = modulo_->Bultos();
    // The state is checked so that cancel runs only while an edit or insert is still open.
    if (r != QDialog::Accepted && (b.state() == db::RecordSet::State::Edit || b.state() == db::RecordSet::State::Insert)) b.cancel();
    muestraBultos();
    muestraTotales();
    return r;
}

void TfrmLogistica::AnadirBulto()
{
    // Stores the file's own editors before the dialog opens; a refused value stops here and no
    // package is created.
    if (!recoge()) return;
    modulo_->NuevoBulto();
    if (editaBulto() != QDialog::Accepted) return;
    const db::RecordSet& b = modulo_->Bultos();
    // The refill in editaBulto kept the earlier selection, so the new package, last in the list,
    // is selected here.
    if (b.rowCount() > 0) bultos->focusKey(registros::enteroEn(b, b.rowCount() - 1, QStringLiteral("LINEA")));
}

void TfrmLogistica::ModificarBulto()
{
    if (!recoge()) return;
    const int linea = lineaActual();
    db::RecordSet& b = modulo_->Bultos();
    for (int i = 0; i < b.rowCount(); ++i)
        if (registros::enteroEn(b, i, QStringLiteral("LINEA")) == linea) {
            // Makes the chosen package the module's current row, which is what the dialog will
            // edit. If no package has that line, nothing opens.
            b.moveTo(i);
            editaBulto();
            return;
        }
}

void TfrmLogistica::EliminarBulto()
{
    const int linea = lineaActual();
    if (linea <= 0) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de eliminar este bulto?"), 1, true)) return;
    // Removes the package from the module only; the database changes when the file is saved.
    modulo_->EliminaBulto(linea);
    muestraBultos();
    muestraTotales();
}

void TfrmLogistica::buscaCliente()
{
    masterdata::TDMClientes dm(*sesion_);
    masterdata::TfrmClienteBusqueda b(dm, this);
    b.exec();
    // The code alone decides, not the dialog's result: with none above zero the file keeps its
    // customer.
    if (b.Codigo > 0) {
        cliente->SetValue(QString::number(b.Codigo));
        cliente->UpdateRecord();
    }
}

void TfrmLogistica::closeEvent(QCloseEvent* event)
{
    // The order of the tests matters. After a save nothing is asked; otherwise Modificado first
    // stores the editors, so a refused value is reported before the question appears.
    if (!guardado_ && Modificado() && !MensajePregunta(kPregunta, 2, true)) {
        event->ignore();
        return;
    }
    if (!guardado_) modulo_->Cancelar();
    // Documents added to a file not saved are dropped with it.
    documentos->Transaccion = nullptr;
    transaccionDocumentos_.reset();
    // Reached only when the window really closes, so a close the user calls off does not save the
    // grid layout.
    layouts_->save();
    event->accept();
}

// Only one file window exists at a time. If one is open it is brought forward with the file it
// already shows, and `ano` and `codigo` are ignored; `yaAbierta` lets the caller tell the two
// cases apart.
TfrmLogistica* AbreFicheroLogistica(TContextoSesion& sesion, int ano, int codigo, bool* yaAbierta)
{
    const QString tipo = QStringLiteral("frmLogistica");
    if (auto* w = qobject_cast<TfrmLogistica*>(widgets::openWindow(tipo))) {
        widgets::bringToFront(w);
        if (yaAbierta) *yaAbierta = true;
        return w;
    }
    if (yaAbierta) *yaAbierta = false;
    auto* w = new TfrmLogistica(sesion);
    // The window frees itself when closed, so callers must not delete it or keep the returned
    // pointer past that.
    w->setAttribute(Qt::WA_DeleteOnClose);
    try {
        if (ano == 0) {
            w->Nuevo();
        } else if (!w->Modificar(ano, codigo)) {
            // Deleted directly and not closed, as it has been neither registered nor shown. It is
            // gone before the message appears.
            delete w;
            MensajeAviso(QStringLiteral("La gestión logística ya no existe."), true);
            return nullptr;
        }
    } catch (const db::Error& e) {
        delete w;
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return nullptr;
    }
    // Registered only after the file has loaded, so a window that failed to load is never found by
    // the next call.
    widgets::registerWindow(tipo, w);
    widgets::showWindow(w);
    return w;
}

} // namespace logistics
