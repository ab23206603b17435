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

namespace logistics {

namespace {

const QString kPregunta = QStringLiteral("¿Desea salir sin guardar los cambios?");
const QDate kSinFecha(1900, 1, 1);

// es_ES text with the decimals the amount has (two at least).
QString textoImporte(Currency c)
{
    QString t = QString::fromStdString(c.toDisplayString(4, false));
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char(',')) >= 0 && t.size() - t.indexOf(QLatin1Char(',')) > 3)
        t.chop(1);
    return t;
}

QDateEdit* editorFecha(QWidget* parent, bool vacia)
{
    auto* d = new widgets::DateBox(parent);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    if (vacia) {
        d->setMinimumDate(kSinFecha);
        d->setSpecialValueText(QStringLiteral(" "));
    }
    return d;
}

void ponFecha(QDateEdit* d, const QDate& f) { d->setDate(f.isValid() ? f : kSinFecha); }
QDate fechaDe(const QDateEdit* d) { return d->date() == kSinFecha ? QDate() : d->date(); }

QComboBox* modos(QWidget* parent, const QString& cero, const QString& uno)
{
    auto* c = new QComboBox(parent);
    c->addItems({cero, uno});
    return c;
}

int empresaClientes(const TAjustesEmpresa& a) { return a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo; }

// A field that cannot take the typed text: told, and the save stopped.
[[noreturn]] void importeErroneo(const QString& campo)
{
    throw EVelmora(QStringLiteral("El valor de \"") + campo + QStringLiteral("\" no es un importe válido."));
}

} // namespace

// ---- amount box ----

TEditImporte::TEditImporte(QWidget* parent) : QLineEdit(parent) { setAlignment(Qt::AlignRight); }

void TEditImporte::setValor(Currency valor)
{
    original_ = valor;
    textoOriginal_ = textoImporte(valor);
    setText(textoOriginal_);
}

std::optional<Currency> TEditImporte::valor() const
{
    const QString t = text().trimmed();
    if (t == textoOriginal_) return original_;
    if (t.isEmpty()) return Currency();
    return Currency::parseDisplay(t.toStdString());
}

// ---- package dialog ----

TfrmLogisticaBultos::TfrmLogisticaBultos(TDMLogistica& modulo, const TBultoLogistica& bulto, int decimales, QWidget* parent)
    : QDialog(parent), modulo_(&modulo), original_(bulto), decimales_(decimales)
{
    setObjectName(QStringLiteral("frmLogisticaBultos"));
    setWindowTitle(QStringLiteral("Bultos"));
    refCliente = new QLineEdit(bulto.RefCliente, this);
    albaran = new QLineEdit(bulto.Albaran, this);
    descripcion = new QPlainTextEdit(bulto.Descripcion, this);
    descripcion->setMaximumHeight(70);
    volumen = new TEditImporte(this);
    peso = new TEditImporte(this);
    formato = new QLineEdit(bulto.Formato, this);
    almacen = new QLineEdit(bulto.Almacen > 0 ? QString::number(bulto.Almacen) : QString(), this);
    almacen->setValidator(new QIntValidator(0, 999999999, almacen));
    sector = new QLineEdit(bulto.Sector, this);
    calle = new QLineEdit(bulto.Calle, this);
    estanteria = new QLineEdit(bulto.Estanteria, this);
    fila = new QLineEdit(bulto.Fila, this);
    importe = new TEditImporte(this);
    cantidad = new TEditImporte(this);
    modoCalculo = modos(this, QStringLiteral("Cantidad*Importe"), QStringLiteral("Cantidad*(Importe*Tonelada)"));
    total = new QLineEdit(this);
    total->setReadOnly(true);
    total->setAlignment(Qt::AlignRight);
    for (QLineEdit* e : {refCliente, albaran, formato}) e->setMaxLength(250);
    for (QLineEdit* e : {sector, calle, estanteria, fila}) e->setMaxLength(10);
    volumen->setValor(bulto.Volumen);
    peso->setValor(bulto.Peso);
    importe->setValor(bulto.Importe);
    cantidad->setValor(bulto.Cantidad);
    modoCalculo->setCurrentIndex(bulto.PrecioTipo == mpImporte || bulto.PrecioTipo == mpTonelada ? bulto.PrecioTipo : -1);
    const struct { QWidget* w; const char* nombre; } nombres[] = {
        {refCliente, "edtRefCliente"}, {albaran, "edtAlbaran"}, {descripcion, "memDescripcion"}, {volumen, "edtVolumen"},
        {peso, "edtPeso"}, {formato, "edtFormato"}, {almacen, "edtAlmacen"}, {sector, "edtSector"}, {calle, "edtCalle"},
        {estanteria, "edtEstanteria"}, {fila, "edtFila"}, {importe, "edtImporte"}, {cantidad, "edtCantidad"},
        {modoCalculo, "cbModoCalculo"}, {total, "edtTotal"}};
    for (const auto& n : nombres) n.w->setObjectName(QString::fromUtf8(n.nombre));

    auto* l = new QVBoxLayout(this);
    auto* f = new QGridLayout;
    int fila_ = 0;
    const auto par = [&](const QString& etiqueta, QWidget* w, int columna) {
        f->addWidget(new QLabel(etiqueta, this), fila_, columna * 2);
        f->addWidget(w, fila_, columna * 2 + 1);
    };
    par(QStringLiteral("Ref. Cliente"), refCliente, 0);
    par(QStringLiteral("Alb. Cliente"), albaran, 1);
    ++fila_;
    f->addWidget(new QLabel(QStringLiteral("Descripcion"), this), fila_, 0);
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
    l->addLayout(f);
    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    aceptar->setDefault(true);
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    l->addLayout(botones);

    for (TEditImporte* e : {peso, cantidad, importe}) connect(e, &QLineEdit::textChanged, this, &TfrmLogisticaBultos::recalcula);
    connect(modoCalculo, &QComboBox::currentIndexChanged, this, &TfrmLogisticaBultos::recalcula);
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    recalcula();
}

TfrmLogisticaBultos::~TfrmLogisticaBultos() = default;

TBultoLogistica TfrmLogisticaBultos::Bulto() const
{
    TBultoLogistica b = original_;
    b.RefCliente = refCliente->text();
    b.Albaran = albaran->text();
    b.Descripcion = descripcion->toPlainText();
    b.Formato = formato->text();
    b.Almacen = almacen->text().trimmed().toInt();
    b.Sector = sector->text();
    b.Calle = calle->text();
    b.Estanteria = estanteria->text();
    b.Fila = fila->text();
    const auto lee = [](const TEditImporte* e, const QString& campo) {
        const auto v = e->valor();
        if (!v) importeErroneo(campo);
        return *v;
    };
    b.Volumen = lee(volumen, QStringLiteral("Volumen"));
    b.Peso = lee(peso, QStringLiteral("Peso"));
    b.Importe = lee(importe, QStringLiteral("Importe"));
    b.Cantidad = lee(cantidad, QStringLiteral("Cantidad"));
    if (modoCalculo->currentIndex() >= 0) b.PrecioTipo = modoCalculo->currentIndex();
    b.Total = TotalBulto(b, decimales_);
    return b;
}

bool TfrmLogisticaBultos::Modificado() const
{
    try {
        const TBultoLogistica b = Bulto();
        const TBultoLogistica& o = original_;
        return b.RefCliente != o.RefCliente || b.Albaran != o.Albaran || b.Descripcion != o.Descripcion ||
               b.Formato != o.Formato || b.Almacen != o.Almacen || b.Sector != o.Sector || b.Calle != o.Calle ||
               b.Estanteria != o.Estanteria || b.Fila != o.Fila || b.Volumen != o.Volumen || b.Peso != o.Peso ||
               b.Importe != o.Importe || b.Cantidad != o.Cantidad || b.PrecioTipo != o.PrecioTipo;
    } catch (const EVelmora&) {
        return true;
    }
}

void TfrmLogisticaBultos::recalcula()
{
    try {
        total->setText(textoImporte(Bulto().Total));
    } catch (const EVelmora&) {
        total->clear();
    }
}

void TfrmLogisticaBultos::done(int r)
{
    if (r == QDialog::Accepted) {
        try {
            modulo_->PostBulto(Bulto());
        } catch (const EVelmora& e) {
            MensajeAviso(e.message(), true);
            return;
        }
        QDialog::done(r);
        return;
    }
    if (Modificado() && !MensajePregunta(kPregunta, 2, true)) return;
    QDialog::done(r);
}

// ---- file window ----

TfrmLogistica::TfrmLogistica(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), sesion_(&sesion), modulo_(std::make_unique<TDMLogistica>(sesion.Conexion(), sesion.Empresa(),
                                             LeeDefectosLogistica(sesion.Conexion(), sesion.EmpresaCodigo()))),
      layouts_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(QStringLiteral("frmLogistica"));
    setWindowTitle(QStringLiteral("Logistica"));
    ejecutaBulto = [](TfrmLogisticaBultos& d) { return d.exec(); };

    fechaEntrada = editorFecha(this, true);
    horaEntrada = new QTimeEdit(this);
    fechaSalida = editorFecha(this, true);
    horaSalida = new QTimeEdit(this);
    for (QTimeEdit* h : {horaEntrada, horaSalida}) h->setDisplayFormat(QStringLiteral("HH:mm"));
    cliente = new widgets::TVelEditComboButton(this);
    cliente->SetIncrementalSearch(true);
    codigo = new QLabel(this);
    precioEntrada = new TEditImporte(this);
    precioEntradaTipo = modos(this, QStringLiteral("Importe"), QStringLiteral("Importe*Tonelada"));
    precioSalida = new TEditImporte(this);
    precioSalidaTipo = modos(this, QStringLiteral("Importe"), QStringLiteral("Importe*Tonelada"));
    totalEntrada = new QLineEdit(this);
    totalSalida = new QLineEdit(this);
    for (QLineEdit* t : {totalEntrada, totalSalida}) {
        t->setReadOnly(true);
        t->setAlignment(Qt::AlignRight);
    }
    diasFacturados = new QSpinBox(this);
    diasFacturados->setRange(0, 999999);
    observaciones = new QPlainTextEdit(this);
    observaciones->setMaximumHeight(60);
    const struct { QWidget* w; const char* nombre; } nombres[] = {
        {fechaEntrada, "dtFechaEntrada"}, {horaEntrada, "tmHoraEntrada"}, {fechaSalida, "dtFechaSalida"},
        {horaSalida, "tmHoraSalida"}, {cliente, "vecCliente"}, {codigo, "lblCodigo"}, {precioEntrada, "edtPrecioEntrada"},
        {precioEntradaTipo, "cbPrecioEntradaTipo"}, {precioSalida, "edtPrecioSalida"}, {precioSalidaTipo, "cbPrecioSalidaTipo"},
        {totalEntrada, "edtTotalEntrada"}, {totalSalida, "edtTotalSalida"}, {diasFacturados, "edtDiasFacturados"},
        {observaciones, "memObservaciones"}};
    for (const auto& n : nombres) n.w->setObjectName(QString::fromUtf8(n.nombre));

    // Customers: the shared lookup when the program has it, else the company's own list.
    db::RecordSet* lista = nullptr;
    if (TDMPrincipal* dm = DMPrincipal()) {
        db::RecordSet& c = dm->Consulta(TConsulta::Clientes);
        if (c.isOpen()) lista = &c;
    }
    if (!lista) {
        clientes_ = std::make_unique<db::RecordSet>();
        clientes_->setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
        clientes_->setParam(QStringLiteral("EMPRESA"), empresaClientes(sesion.Empresa()));
        clientes_->open(sesion.Conexion());
        lista = clientes_.get();
    }
    cliente->SetLookup(lista, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));

    auto* l = new QVBoxLayout(this);
    auto* arriba = new QGridLayout;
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
    filasBultos_ = std::make_unique<db::RecordSet>();
    DefineRejillaMemoria(*filasBultos_, {{"LINEA", "Linea", db::FieldType::Integer}, {"REFCLIENTE", "Ref. Cliente"},
                                         {"DESCRIPCION", "Descripción"}, {"VOLUMEN", "Volumen", db::FieldType::Currency},
                                         {"PESO", "Peso", db::FieldType::Currency}, {"SECTOR", "Sector"},
                                         {"ALMACEN", "Almacen", db::FieldType::Integer}, {"CALLE", "Calle"},
                                         {"ESTANTERIA", "Estanteria"}, {"FILA", "Fila"},
                                         {"CANTIDAD", "Cantidad", db::FieldType::Currency},
                                         {"IMPORTE", "Importe", db::FieldType::Currency}});
    bultos->setKeyFields({QStringLiteral("LINEA")});
    bultos->setRecords(filasBultos_.get());
    bultos->setColumnHidden(bultos->columnOf(QStringLiteral("LINEA")), true);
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

    const auto cambia = [this] {
        if (!cargando_) cambiado_ = true;
    };
    for (QDateEdit* d : {fechaEntrada, fechaSalida}) connect(d, &QDateEdit::dateChanged, this, cambia);
    for (QTimeEdit* h : {horaEntrada, horaSalida}) connect(h, &QTimeEdit::timeChanged, this, cambia);
    connect(cliente->Edit(), &QLineEdit::textChanged, this, cambia);
    connect(diasFacturados, &QSpinBox::valueChanged, this, cambia);
    connect(observaciones, &QPlainTextEdit::textChanged, this, cambia);
    for (QLineEdit* e : {static_cast<QLineEdit*>(precioEntrada), static_cast<QLineEdit*>(precioSalida)})
        connect(e, &QLineEdit::textChanged, this, [this, cambia] { cambia(); cambiaPrecios(); });
    for (QComboBox* c : {precioEntradaTipo, precioSalidaTipo})
        connect(c, &QComboBox::currentIndexChanged, this, [this, cambia] { cambia(); cambiaPrecios(); });
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmLogistica::buscaCliente);
    connect(anadir, &QPushButton::clicked, this, &TfrmLogistica::AnadirBulto);
    connect(modificar, &QPushButton::clicked, this, &TfrmLogistica::ModificarBulto);
    connect(eliminar, &QPushButton::clicked, this, &TfrmLogistica::EliminarBulto);
    connect(bultos, &QTableView::doubleClicked, this, &TfrmLogistica::ModificarBulto);
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (Guardar()) close();
    });
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    resize(900, 620);
}

TfrmLogistica::~TfrmLogistica()
{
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
    if (!modulo_->Modificar(ano, codigo)) return false;
    muestra();
    return true;
}

void TfrmLogistica::muestra()
{
    cargando_ = true;
    const TFicheroLogistica& f = modulo_->Fichero();
    ponFecha(fechaEntrada, f.FechaEntrada);
    horaEntrada->setTime(f.HoraEntrada.isValid() ? f.HoraEntrada : QTime(0, 0));
    ponFecha(fechaSalida, f.FechaSalida);
    horaSalida->setTime(f.HoraSalida.isValid() ? f.HoraSalida : QTime(0, 0));
    cliente->SetValue(f.Cliente > 0 ? QString::number(f.Cliente) : QString());
    codigo->setText(QStringLiteral("%1/%2").arg(f.Ano).arg(f.Codigo, 5, 10, QLatin1Char('0')));
    precioEntrada->setValor(f.PrecioEntrada);
    precioEntradaTipo->setCurrentIndex(f.PrecioEntradaTipo == mpImporte || f.PrecioEntradaTipo == mpTonelada ? f.PrecioEntradaTipo : -1);
    precioSalida->setValor(f.PrecioSalida);
    precioSalidaTipo->setCurrentIndex(f.PrecioSalidaTipo == mpImporte || f.PrecioSalidaTipo == mpTonelada ? f.PrecioSalidaTipo : -1);
    diasFacturados->setValue(f.DiasFacturados);
    observaciones->setPlainText(f.Observaciones);
    muestraBultos();
    // The layout is restored once the packages are there to fit the columns to.
    if (!layouts_->restored()) layouts_->restore({bultos});
    muestraTotales();
    cambiado_ = false;
    cargando_ = false;
    preparaDocumentos();
}

void TfrmLogistica::muestraBultos()
{
    const auto& lista = modulo_->Fichero().Bultos;
    const int actual = lineaActual();
    QList<QVariantList> filas;
    Currency peso;
    const auto nulo = [](int v) { return v > 0 ? QVariant(v) : QVariant(); };
    for (const TBultoLogistica& b : lista) {
        filas.append({b.Linea, b.RefCliente, b.Descripcion, QVariant::fromValue(b.Volumen), QVariant::fromValue(b.Peso), b.Sector,
                      nulo(b.Almacen), b.Calle, b.Estanteria, b.Fila, QVariant::fromValue(b.Cantidad), QVariant::fromValue(b.Importe)});
        peso += b.Peso;
    }
    LlenaRejillaMemoria(*filasBultos_, filas);
    pie->setText(QStringLiteral("Bultos: %1    Peso: %2").arg(lista.size()).arg(textoImporte(peso)));
    if (lista.isEmpty()) return;
    if (actual <= 0 || !bultos->focusKey(actual)) bultos->focusKey(lista.last().Linea);
}

void TfrmLogistica::muestraTotales()
{
    const TFicheroLogistica& f = modulo_->Fichero();
    totalEntrada->setText(textoImporte(f.PrecioEntradaTotal));
    totalSalida->setText(textoImporte(f.PrecioSalidaTotal));
}

void TfrmLogistica::cambiaPrecios()
{
    if (cargando_) return;
    const auto entrada = precioEntrada->valor();
    const auto salida = precioSalida->valor();
    if (!entrada || !salida) return;   // told when saving
    const TFicheroLogistica& f = modulo_->Fichero();
    modulo_->CambiaPrecios(precioEntradaTipo->currentIndex() >= 0 ? precioEntradaTipo->currentIndex() : f.PrecioEntradaTipo, *entrada,
                           precioSalidaTipo->currentIndex() >= 0 ? precioSalidaTipo->currentIndex() : f.PrecioSalidaTipo, *salida);
    muestraTotales();
}

void TfrmLogistica::recoge()
{
    TFicheroLogistica& f = modulo_->Fichero();
    f.FechaEntrada = fechaDe(fechaEntrada);
    f.HoraEntrada = horaEntrada->time();
    f.FechaSalida = fechaDe(fechaSalida);
    f.HoraSalida = f.FechaSalida.isValid() || horaSalida->time() != QTime(0, 0) ? horaSalida->time() : QTime();
    const QString c = cliente->Value().trimmed();
    bool ok = true;
    const int codigoCliente = c.isEmpty() ? 0 : c.toInt(&ok);
    if (!ok || codigoCliente < 0) throw EVelmora(QStringLiteral("El cliente no es un código válido."));
    f.Cliente = codigoCliente;
    f.DiasFacturados = diasFacturados->value();
    f.Observaciones = observaciones->toPlainText();
    const auto entrada = precioEntrada->valor();
    if (!entrada) importeErroneo(QStringLiteral("Importe Entrada"));
    const auto salida = precioSalida->valor();
    if (!salida) importeErroneo(QStringLiteral("Importe Salida"));
    modulo_->CambiaPrecios(precioEntradaTipo->currentIndex() >= 0 ? precioEntradaTipo->currentIndex() : f.PrecioEntradaTipo, *entrada,
                           precioSalidaTipo->currentIndex() >= 0 ? precioSalidaTipo->currentIndex() : f.PrecioSalidaTipo, *salida);
}

bool TfrmLogistica::Modificado() const { return cambiado_ || modulo_->Modificado(); }

bool TfrmLogistica::Guardar()
{
    try {
        recoge();
        if (modulo_->Fichero().Bultos.isEmpty()) {
            MensajeAviso(QStringLiteral("No se pueden aceptar entradas sin como minimo un bulto.\rCree un bulto o bien salga cancelando."), true);
            return false;
        }
        if (!modulo_->GuardarLogistica()) return false;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    } catch (const db::Error& e) {
        MensajeError(e.isValidation() ? QStringLiteral("El campo\r\n") + e.detail()
                                      : QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e),
                     true);
        return false;
    }
    // The documents follow the file's key (a new file may have been renumbered) and are kept
    // with it.
    const TFicheroLogistica& f = modulo_->Fichero();
    if (transaccionDocumentos_) {
        const QString ano = QString::number(f.Ano), cod = QString::number(f.Codigo);
        if (documentos->OrigenID2 != ano || documentos->OrigenID3 != cod)
            documentos->CambiaCodigo(documentos->OrigenID1, ano, cod, QString());
        documentos->PostPendiente();
        try {
            transaccionDocumentos_->commit();
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error guardando los documentos:\r\n") + TextoErrorBaseDatos(e), true);
        }
        documentos->Transaccion = nullptr;
        transaccionDocumentos_.reset();
    }
    cambiado_ = false;
    guardado_ = true;
    codigo->setText(QStringLiteral("%1/%2").arg(f.Ano).arg(f.Codigo, 5, 10, QLatin1Char('0')));
    emit Guardado(f.Ano, f.Codigo);
    return true;
}

void TfrmLogistica::preparaDocumentos()
{
    const TAjustesEmpresa& a = sesion_->Empresa();
    documentos->CargaAjustes(a);
    // Held until the file is saved; dropped with it when the window closes without saving.
    documentos->Transaccion = nullptr;
    transaccionDocumentos_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::ReadCommitted);
    const TFicheroLogistica& f = modulo_->Fichero();
    documentos->RutaDocumentos = documentos->Ajustes.Rutas.Carpeta(QStringLiteral("logistica"));
    documentos->OrigenTabla = QStringLiteral("logistica");
    documentos->Empresa = a.EmpresaCodigo;
    documentos->OrigenID1 = QString::number(a.EmpresaCodigo);
    documentos->OrigenID2 = QString::number(f.Ano);
    documentos->OrigenID3 = QString::number(f.Codigo);
    documentos->OrigenID4 = QString(QLatin1String(""));
    documentos->Transaccion = transaccionDocumentos_.get();
    documentos->Inicializa();
}

int TfrmLogistica::lineaActual() const
{
    const QModelIndex i = bultos->currentIndex();
    if (!i.isValid() || !bultos->records()) return 0;
    return bultos->cellValue(i.row(), QStringLiteral("LINEA")).toInt();
}

void TfrmLogistica::AnadirBulto()
{
    TfrmLogisticaBultos d(*modulo_, modulo_->NuevoBulto(), sesion_->Empresa().DecCalculosIntermedios, this);
    if (ejecutaBulto(d) != QDialog::Accepted) return;
    muestraBultos();
    if (!modulo_->Fichero().Bultos.isEmpty()) bultos->focusKey(modulo_->Fichero().Bultos.last().Linea);
    muestraTotales();
}

void TfrmLogistica::ModificarBulto()
{
    const int linea = lineaActual();
    for (const TBultoLogistica& b : modulo_->Fichero().Bultos)
        if (b.Linea == linea) {
            TfrmLogisticaBultos d(*modulo_, b, sesion_->Empresa().DecCalculosIntermedios, this);
            if (ejecutaBulto(d) != QDialog::Accepted) return;
            muestraBultos();
            muestraTotales();
            return;
        }
}

void TfrmLogistica::EliminarBulto()
{
    const int linea = lineaActual();
    if (linea <= 0) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de eliminar este bulto?"), 1, true)) return;
    modulo_->EliminaBulto(linea);
    muestraBultos();
    muestraTotales();
}

void TfrmLogistica::buscaCliente()
{
    masterdata::TDMClientes dm(*sesion_);
    masterdata::TfrmClienteBusqueda b(dm, this);
    b.exec();
    if (b.Codigo > 0) {
        cliente->SetValue(QString::number(b.Codigo));
        cambiado_ = true;
    }
}

void TfrmLogistica::closeEvent(QCloseEvent* event)
{
    if (!guardado_ && Modificado() && !MensajePregunta(kPregunta, 2, true)) {
        event->ignore();
        return;
    }
    // Documents added to a file not saved are dropped with it.
    documentos->Transaccion = nullptr;
    transaccionDocumentos_.reset();
    layouts_->save();
    event->accept();
}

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
    w->setAttribute(Qt::WA_DeleteOnClose);
    try {
        if (ano == 0) {
            w->Nuevo();
        } else if (!w->Modificar(ano, codigo)) {
            delete w;
            MensajeAviso(QStringLiteral("La gestión logística ya no existe."), true);
            return nullptr;
        }
    } catch (const db::Error& e) {
        delete w;
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return nullptr;
    }
    widgets::registerWindow(tipo, w);
    widgets::showWindow(w);
    return w;
}

} // namespace logistics
