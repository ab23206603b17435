#include "logistics/ui/VentanasReparaciones.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "logistics/ImpresionReparaciones.h"
#include "logistics/ui/PanelLineasTaller.h"
#include "logistics/ui/VentanasAlbEntrada.h"
#include "output/VelMultiprint.h"
#include "sales/DModFacturas.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

namespace {

// Both names serve as object name and as key in the window registry. abre, deleteRecord and
// recordWindow find the open repair window by kVentana, so registering it under another name would
// let two windows share one module.
const QString kVentana = QStringLiteral("frmReparacion");
const QString kLista = QStringLiteral("frmReparacionesPrincipal");

// Holds the replaceable invoicing function. Being a local static, it is built on first use and so
// is ready even if installed during start-up. Facturar tests it and does its own invoicing while
// it is empty.
TFacturadorReparaciones& facturador()
{
    static TFacturadorReparaciones f;
    return f;
}

// The order must match textosLinea, which fills the cells by position: CANTIDAD is the fourth
// column here and Cantidad the fourth text there. A new column needs its text at the same place.
const QList<TColumnaLinea>& columnas()
{
    static const QList<TColumnaLinea> c = {{"BARCODE", "Cód. barras"}, {"ARTCODIGO", "Artículo"}, {"CONCEPTO", "Concepto"},
                                           {"CANTIDAD", "Cant."}, {"PRECIO", "Precio"}, {"IMPORTE", "Importe", false},
                                           {"TIPOIVA", "% IVA"}};
    return c;
}

// Quantity and price are typed back from the grid: they keep their four decimals.
QStringList textosLinea(const TLineaReparacion& l)
{
    // An article code of 0 or less gives a blank cell instead of "0". firma uses these texts too,
    // so a field left out here would also go unnoticed as a change.
    return {l.Barcode, l.ArtCodigo > 0 ? QString::number(l.ArtCodigo) : QString(), l.Concepto, TextoImporteTaller(l.Cantidad),
            TextoImporteTaller(l.Precio), TextoImporteTaller(l.Importe), TextoImporteTaller(l.TipoIVA)};
}

// Selects the entry whose data equals the code. findData gives -1 for an unknown code, and the
// first entry is then chosen; the lists of vehicles, repair types and workshop types start with a
// blank entry so that this reads as "none".
void eligeCodigo(QComboBox* combo, const QVariant& codigo)
{
    const int i = combo->findData(codigo);
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

// Reads code and name pairs in a short transaction of its own. The statement must return the code
// first and the name second, and must have an EMPRESA parameter, as that is the one bound here.
QList<QPair<int, QString>> lista(db::Connection& c, const QString& sql, int empresa)
{
    QList<QPair<int, QString>> filas;
    db::Transaction t(c, db::Isolation::ReadCommitted);
    db::Query q(t, sql);
    q.bind(QStringLiteral("EMPRESA"), empresa);
    q.execute();
    while (q.next()) filas << qMakePair(q.field(0).asInt(), q.field(1).asString());
    t.commit();
    return filas;
}

} // namespace

// Replaces whatever function was there before. Passing an empty one brings back the invoicing
// built into Facturar.
void InstalaFacturacionReparaciones(TFacturadorReparaciones f)
{
    facturador() = std::move(f);
}

// ---------------------------------------------------------------- repair window

TfrmReparacion::TfrmReparacion(TDmReparaciones& dm, TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent),
      codigo(new QLabel(this)),
      ano(new QComboBox(this)),
      vehiculo(new QComboBox(this)),
      propietario(ListaCodigoTaller(this, QStringLiteral("vecPropietario"), propietarios_, false)),
      fechaEntrada(new widgets::DateBox(this)),
      conSalida(new QCheckBox(this)),
      fechaSalida(new widgets::DateBox(this)),
      descripcion(new QPlainTextEdit(this)),
      tipoReparacion(new QComboBox(this)),
      conductor(ListaCodigoTaller(this, QStringLiteral("vecConductor"), conductores_, false)),
      verTodos(new QCheckBox(QStringLiteral("Ver todos"), this)),
      tipoTaller(new QComboBox(this)),
      taller(ListaCodigoTaller(this, QStringLiteral("vecTaller"), talleres_, false)),
      lineas(new TPanelLineasTaller(columnas(), QStringLiteral("cxGridLineas"), this)),
      factura(new QLabel(this)),
      total(new QLabel(this)),
      aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)),
      dm_(&dm),
      sesion_(&sesion)
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Reparación"));
    // The year is stored as item data as well as text, because eligeCodigo searches by data. A
    // repair's year has to lie within this range to be found; otherwise the box would show its
    // first entry, 2000.
    for (int a = 2000; a <= 2050; ++a) ano->addItem(QString::number(a), a);
    ano->setObjectName(QStringLiteral("cbAno"));
    vehiculo->setObjectName(QStringLiteral("cbVehiculo"));
    verTodos->setObjectName(QStringLiteral("chkVerTodos"));
    codigo->setObjectName(QStringLiteral("lblCodigo"));
    for (QDateEdit* d : {fechaEntrada, fechaSalida}) d->setCalendarPopup(true);
    conSalida->setToolTip(QStringLiteral("Con fecha de salida"));
    descripcion->setMaximumHeight(70);
    const int empresa = sesion.EmpresaCodigo();
    // The blank entry carries 0, the value leeCabecera stores when no type is chosen.
    tipoReparacion->addItem(QString(), 0);
    for (const auto& [c, n] : lista(sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM REPARACIONTIPO WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"), empresa))
        tipoReparacion->addItem(n, c);
    tipoTaller->addItem(QString(), QString());
    tipoTaller->addItem(QStringLiteral("Propio"), QStringLiteral("Propio"));
    tipoTaller->addItem(QStringLiteral("Externo"), QStringLiteral("Externo"));
    LlenaListaTaller(taller, lista(sesion.Conexion(), QStringLiteral("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA AND ESACREEDOR = 1 ORDER BY NOMBRE"), empresa));
    LlenaListaTaller(propietario, dm.Transportistas());

    auto* datos = new QGridLayout;
    int f = 0;
    // Puts a label in column col and its widget in the next one, on the current row. f is captured
    // by reference, so each ++f moves the following calls down; col 2 gives the right-hand pair,
    // label in column 2 and widget in column 3.
    const auto fila = [&](const QString& etiqueta, QWidget* w, int col = 0) {
        datos->addWidget(new QLabel(etiqueta, this), f, col);
        datos->addWidget(w, f, col + 1);
    };
    fila(QStringLiteral("Código:"), codigo);
    fila(QStringLiteral("Año:"), ano, 2);
    ++f;
    fila(QStringLiteral("Vehículo:"), vehiculo);
    fila(QStringLiteral("Propietario:"), propietario, 2);
    ++f;
    fila(QStringLiteral("Fecha de entrada:"), fechaEntrada);
    auto* salida = new QWidget(this);
    auto* ls = new QHBoxLayout(salida);
    ls->setContentsMargins(0, 0, 0, 0);
    ls->addWidget(conSalida);
    ls->addWidget(fechaSalida, 1);
    fila(QStringLiteral("Fecha de salida:"), salida, 2);
    ++f;
    fila(QStringLiteral("Descripción:"), descripcion);
    datos->addWidget(descripcion, f, 1, 1, 3);
    ++f;
    fila(QStringLiteral("Tipo reparación:"), tipoReparacion);
    fila(QStringLiteral("Conductor:"), conductor, 2);
    ++f;
    datos->addWidget(verTodos, f, 3);
    ++f;
    fila(QStringLiteral("Taller:"), tipoTaller);
    datos->addWidget(taller, f, 2, 1, 2);
    datos->setColumnStretch(1, 1);
    datos->setColumnStretch(3, 1);

    // Creates the boxes for two VAT brackets. The 2 has to agree with the loop in muestraTotales,
    // which writes to both positions of bases, tipos and ivas.
    QGridLayout* totales = TotalesTaller(this, 2, bases, tipos, ivas, total);
    auto* pie = new QHBoxLayout;
    pie->addWidget(new QLabel(QStringLiteral("Factura:"), this));
    pie->addWidget(factura);
    pie->addSpacing(24);
    pie->addLayout(totales);
    pie->addStretch(1);
    pie->addWidget(aceptar);
    pie->addWidget(cancelar);
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));

    auto* l = new QVBoxLayout(this);
    l->addLayout(datos);
    l->addWidget(lineas, 1);
    l->addLayout(pie);
    resize(860, 600);

    connect(lineas->nueva, &QPushButton::clicked, this, &TfrmReparacion::NuevaLinea);
    connect(lineas->editar, &QPushButton::clicked, this, &TfrmReparacion::EditarLinea);
    connect(lineas->eliminar, &QPushButton::clicked, this, &TfrmReparacion::EliminarLinea);
    connect(lineas->lineaAceptar, &QPushButton::clicked, this, &TfrmReparacion::AceptarLinea);
    connect(lineas->lineaCancelar, &QPushButton::clicked, this, &TfrmReparacion::CancelarLinea);
    // While a line is being typed the window's own buttons are off, so the repair can be neither
    // saved nor cancelled with a half-written line. Closing from the title bar is still possible
    // and is handled in closeEvent.
    connect(lineas, &TPanelLineasTaller::EdicionCambiada, this, [this](bool editando) {
        aceptar->setEnabled(!editando);
        cancelar->setEnabled(!editando);
    });
    connect(lineas->rejilla, &QAbstractItemView::doubleClicked, this, [this] {
        if (!lineas->Editando()) EditarLinea();
    });
    connect(aceptar, &QPushButton::clicked, this, &TfrmReparacion::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    // activated fires only when the user picks an entry, not when muestra sets the index, so no
    // guard is needed here. The number is shown again afterwards because CambiaAno may give the
    // repair another one in the new year.
    connect(ano, &QComboBox::activated, this, [this] {
        leeCabecera();
        dm_->CambiaAno(ano->currentData().toInt());
        codigo->setText(QString::number(dm_->Reparacion().Codigo));
    });
    // The typed header is stored first: muestraListas fills the driver from the record again, and
    // a driver just chosen on screen would otherwise be lost.
    connect(vehiculo, &QComboBox::activated, this, [this] {
        leeCabecera();
        dm_->EstableceVehiculo(vehiculo->currentData().toInt());
        muestraListas();
    });
    // The owner can be typed or picked, hence two signals. If both arrive for one change, the
    // second finds the code already in the record and only rewrites the text.
    connect(propietario, &widgets::TVelEditComboButton::Exited, this, &TfrmReparacion::aplicaPropietario);
    connect(propietario->Combo(), &QComboBox::activated, this, &TfrmReparacion::aplicaPropietario);
    // toggled also fires when muestraListas sets the box from the record. Without the mostrando_
    // test that would call the module and redraw the lists from inside their own redraw.
    connect(verTodos, &QCheckBox::toggled, this, [this](bool v) {
        if (mostrando_) return;
        leeCabecera();
        dm_->EstableceVerTodos(v);
        muestraListas();
    });
    connect(conSalida, &QCheckBox::toggled, fechaSalida, &QWidget::setEnabled);
}

TfrmReparacion::~TfrmReparacion() = default;

// Starts a new repair in the module and shows it. On a database error the user is told and false
// is returned, upon which abre deletes the window without showing it.
bool TfrmReparacion::Nuevo()
{
    try {
        dm_->Nuevo();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    }
    muestra();
    // Taken after muestra, so the dates it fills in by default belong to the starting state and do
    // not count as changes by the user.
    inicial_ = firma();
    lineas->RestauraDiseno();
    return true;
}

// Opens the repair of year a and number c. False means it could not be opened, and the window must
// then not be shown.
bool TfrmReparacion::Modificar(int a, int c)
{
    if (!AbreDocumentoGuardado([&] { return dm_->Modificar(a, c); }, QStringLiteral("La reparación ya no existe: otro usuario la ha eliminado."))) return false;
    muestra();
    inicial_ = firma();
    lineas->RestauraDiseno();
    return true;
}

bool TfrmReparacion::Eliminar(int a, int c)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = dm_->Eliminar(a, c);
    QApplication::restoreOverrideCursor();
    return ok;
}

// Passes the owner on screen to the module if it differs from the record's. The header is stored
// before and the lists redrawn after, since the vehicles and drivers on offer can depend on the
// owner. Aceptar calls it as well, for an owner typed but not yet left.
void TfrmReparacion::aplicaPropietario()
{
    if (mostrando_) return;
    const int codigo = CodigoTaller(propietario);
    if (codigo == dm_->Reparacion().Propietario) {
        PonCodigoTaller(propietario, codigo);   // text that is no code goes
        return;
    }
    leeCabecera();
    dm_->EstablecePropietario(codigo);
    muestraListas();
}

// Rebuilds the vehicle and driver lists from the module and selects the record's codes again.
// Values on screen that are not yet in the record are overwritten, so callers run leeCabecera
// first.
void TfrmReparacion::muestraListas()
{
    // The earlier value is put back at the end instead of false, because muestra calls this method
    // in the middle of its own filling and must stay guarded until it finishes.
    const bool antes = mostrando_;
    mostrando_ = true;
    const TReparacion& r = dm_->Reparacion();
    vehiculo->clear();
    vehiculo->addItem(QString(), 0);
    for (const TVehiculoTaller& v : dm_->Vehiculos()) vehiculo->addItem(v.Matricula, v.Codigo);
    eligeCodigo(vehiculo, r.CodVehiculo);
    QList<QPair<int, QString>> conductores;
    for (const TConductorTaller& c : dm_->Conductores()) conductores << qMakePair(c.Codigo, c.NombreCompleto);
    LlenaListaTaller(conductor, conductores);
    PonCodigoTaller(conductor, r.Conductor);
    PonCodigoTaller(propietario, r.Propietario);
    verTodos->setChecked(r.VerTodos);
    mostrando_ = antes;
}

// Fills the whole window from the record, with mostrando_ set so that the widgets' signals do not
// write back to the module. It discards what is on screen and is meant for a repair just opened.
void TfrmReparacion::muestra()
{
    mostrando_ = true;
    const TReparacion& r = dm_->Reparacion();
    codigo->setText(QString::number(r.Codigo));
    eligeCodigo(ano, r.Ano);
    // A repair without an entry date shows today, and leeCabecera then stores that date on saving.
    fechaEntrada->setDate(r.FechaEntrada.isValid() ? r.FechaEntrada : reloj::hoy());
    conSalida->setChecked(r.FechaSalida.isValid());
    // Set explicitly because toggled fires only on a change: the box starts unticked, so for a
    // repair without an exit date setChecked(false) sends no signal and the date would stay
    // enabled.
    fechaSalida->setEnabled(r.FechaSalida.isValid());
    // Today is only a suggestion for when the box is ticked. While it is unticked, leeCabecera
    // stores a null date whatever is shown here.
    fechaSalida->setDate(r.FechaSalida.isValid() ? r.FechaSalida : reloj::hoy());
    descripcion->setPlainText(r.DescripcionGeneral);
    eligeCodigo(tipoReparacion, r.TipoReparacion);
    eligeCodigo(tipoTaller, r.TipoTaller);
    PonCodigoTaller(taller, r.CodigoTaller);
    // Series A, year 2024 and number 15 give "A 2024 / 15". Without a positive invoice number the
    // label stays empty.
    factura->setText(r.FacturaNumero > 0 ? QStringLiteral("%1 %2 / %3").arg(r.FacturaSerie, r.FacturaAno).arg(r.FacturaNumero) : QString());
    muestraListas();
    mostrando_ = false;
    muestraLineas();
}

// Redraws lines and totals together, so it is the call to make after any change to the record's
// lines.
void TfrmReparacion::muestraLineas()
{
    QList<QStringList> filas;
    for (const TLineaReparacion& l : dm_->Reparacion().Lineas) filas << textosLinea(l);
    lineas->Muestra(filas);
    muestraTotales();
}

void TfrmReparacion::muestraTotales()
{
    const TReparacion& r = dm_->Reparacion();
    for (int i = 0; i < 2; ++i) {
        // A bracket not in use is left blank, so that it is not mistaken for one with a base of
        // zero.
        const TTramoReparacion& t = r.Tramos[i];
        bases[i]->setText(t.Usado ? QString::fromStdString(t.Base.toDisplayString(2)) : QString());
        tipos[i]->setText(t.Usado ? QString::fromStdString(t.TipoIVA.toDisplayString(2)) : QString());
        ivas[i]->setText(t.Usado ? QString::fromStdString(t.IVA.toDisplayString(2)) : QString());
    }
    total->setText(QString::fromStdString(r.Total.toDisplayString(2)));
}

void TfrmReparacion::leeCabecera()
{
    TReparacion& r = dm_->Reparacion();
    r.FechaEntrada = fechaEntrada->date();
    // The tick decides, not the date shown: unticked stores a null QDate, which muestra reads back
    // as no exit date.
    r.FechaSalida = conSalida->isChecked() ? fechaSalida->date() : QDate();
    r.DescripcionGeneral = descripcion->toPlainText();
    r.TipoReparacion = tipoReparacion->currentData().toInt();
    r.Conductor = CodigoTaller(conductor);
    r.TipoTaller = tipoTaller->currentData().toString();
    r.CodigoTaller = CodigoTaller(taller);
}

// Joins the state of the repair into one text, to be compared with the one taken on opening.
// Header values come mostly from the widgets, so edits not yet in the record count too; year,
// number and lines come from the record. A new header field must be added here or its changes
// would be dropped without a question.
QString TfrmReparacion::firma() const
{
    const TReparacion& r = dm_->Reparacion();
    QStringList p = {QString::number(r.Ano), QString::number(r.Codigo), QString::number(vehiculo->currentData().toInt()),
                     QString::number(CodigoTaller(propietario)), fechaEntrada->date().toString(Qt::ISODate),
                     conSalida->isChecked() ? fechaSalida->date().toString(Qt::ISODate) : QString(), descripcion->toPlainText(),
                     QString::number(tipoReparacion->currentIndex()), QString::number(CodigoTaller(conductor)),
                     QString::number(verTodos->isChecked()), tipoTaller->currentText(), QString::number(CodigoTaller(taller))};
    for (const TLineaReparacion& l : r.Lineas) p << textosLinea(l);
    // The unit separator is not a character users normally type, so "ab" and "c" in neighbouring
    // fields do not give the same text as "a" and "bc".
    return p.join(QChar(0x1f));
}

// A line being edited counts as a change even if nothing was typed in it, because firma sees only
// lines already in the record.
bool TfrmReparacion::HayCambios() const
{
    return lineas->Editando() || firma() != inicial_;
}

void TfrmReparacion::NuevaLinea()
{
    if (lineas->Editando()) return;
    // Index -1 marks the row as new. AceptarLinea gets it back from IndiceEnEdicion and tells by
    // it a new line from an existing one.
    lineas->EditaEnRejilla(textosLinea(dm_->NuevaLinea()), -1);
}

void TfrmReparacion::EditarLinea()
{
    // A negative result means there is no line to edit.
    const int f = lineas->LineaElegida(dm_->Reparacion().Lineas.size());
    if (f < 0) return;
    lineas->EditaEnRejilla({}, f);
}

void TfrmReparacion::EliminarLinea()
{
    // The module removes the line through the callback, and the grid and totals are redrawn only
    // if the panel reports that the deletion went ahead.
    if (lineas->EliminaLineaElegida(dm_->Reparacion().Lineas.size(), 1, [this](int f) { dm_->EliminaLinea(f); })) muestraLineas();
}

// Reads the row being edited, checks it, calculates its amount and posts it. It returns true when
// nothing was being edited, and false when the line is refused, in which case the row stays in
// edition for correction.
bool TfrmReparacion::AceptarLinea()
{
    if (!lineas->Editando()) return true;
    const QStringList t = lineas->TextosEnEdicion();
    const int indice = lineas->IndiceEnEdicion();
    // A new line keeps the number it was given when the row was appended.
    TLineaReparacion l = indice >= 0 ? dm_->Reparacion().Lineas.value(indice) : TLineaReparacion();
    if (indice < 0) {
        // With CodigoLinea() at 4 the new line gets number 3. The VAT rate starts as the
        // company's, before LeeLinea goes through the typed texts.
        l.Linea = dm_->CodigoLinea() - 1;
        l.TipoIVA = sesion_->Empresa().TipoIVA;
    }
    // l is a copy, so a line refused here or by the check on the concept leaves the record as it
    // was.
    if (!lineas->LeeLinea(t, l, *dm_)) return false;
    if (l.Concepto.isEmpty()) {
        MensajeAviso(QStringLiteral("Es obligatorio indicar el concepto de la línea."), true);
        return false;
    }
    // Has to come after LeeLinea, which supplies the quantity and price, and before posting, so
    // that the record receives the new amount.
    dm_->CalculaImporteLinea(l);
    lineas->GuardaEdicion([&] { dm_->PostLinea(l, indice); });
    muestraLineas();
    return true;
}

void TfrmReparacion::CancelarLinea()
{
    if (lineas->CancelaEdicion()) muestraLineas();
}

// Saves the repair and closes the window. The owner goes first because applying it can change the
// lists and the record; leeCabecera then collects what is finally on screen.
bool TfrmReparacion::Aceptar()
{
    if (lineas->Editando()) return false;
    aplicaPropietario();
    leeCabecera();
    if (!dm_->Guardar()) {
        // The number is shown again after a failed save, since the module may have changed it in
        // the attempt. The window stays open with the data typed.
        codigo->setText(QString::number(dm_->Reparacion().Codigo));
        return false;
    }
    // Set before close(), which runs closeEvent at once: there firma still differs from inicial_,
    // and the user would be asked about losing changes just saved.
    guardado_ = true;
    if (OnAceptado) OnAceptado(dm_->Reparacion().Ano, dm_->Reparacion().Codigo);
    close();
    return true;
}

// The cancel button, the title bar and Aceptar all end here. Unsaved changes need the user's
// confirmation, and a refusal ignores the event and keeps the window open.
void TfrmReparacion::closeEvent(QCloseEvent* e)
{
    if (!guardado_ && HayCambios() &&
        !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados.\r\n¿Esta seguro de que desea cancelar?"), 1, true)) {
        e->ignore();
        return;
    }
    // Editing is ended before the grid's layout is stored, so the grid is no longer in its editing
    // state at that point.
    if (lineas->Editando()) lineas->TerminaEdicion();
    lineas->GuardaDiseno();
    e->accept();
}

// ---------------------------------------------------------------- list window

TfrmReparacionesPrincipal::TfrmReparacionesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent),
      sesion_(&sesion),
      dm_(std::make_unique<TDmReparaciones>(sesion.Conexion(), sesion.Empresa())),
      impresora_(std::make_unique<TVelMultiprint>())
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Reparaciones"));
    impresora_->ContactSearchDefault = QStringLiteral("clientes");
    // The LEFT JOINs keep repairs whose vehicle, owner, type, driver or workshop is not set or no
    // longer exists, and COALESCE shows those names as blank. PROPIETARIO is selected besides the
    // owner's name because Facturar compares codes.
    lista_.setSelectSql(QStringLiteral(
        "SELECT R.EMPRESA, R.ANO, R.CODIGO, R.FECHAENTRADA, R.FECHASALIDA, R.DESCRIPCIONGENERAL, "
        "COALESCE(V.MATRICULA, '') AS MATRICULA, COALESCE(T.NOMBRE, '') AS NOMBREPROPIETARIO, "
        "COALESCE(RT.NOMBRE, '') AS NOMBRETIPO, COALESCE(C.NOMBRE, '') AS NOMBRECONDUCTOR, R.TIPOTALLER, "
        "COALESCE(P.RAZONSOCIAL, '') AS NOMBRETALLER, R.BASEIMPONIBLE, R.IVATOTAL, R.TOTAL, R.PROPIETARIO FROM REPARACIONES R "
        "LEFT JOIN VEHICULOS V ON V.EMPRESA = R.EMPRESA AND V.CODIGO = R.CODVEHICULO "
        "LEFT JOIN TRANSPORTISTAS T ON T.EMPRESA = R.EMPRESA AND T.CODIGO = R.PROPIETARIO "
        "LEFT JOIN REPARACIONTIPO RT ON RT.EMPRESA = R.EMPRESA AND RT.CODIGO = R.TIPOREPARACION "
        "LEFT JOIN CONDUCTORES C ON C.EMPRESA = R.EMPRESA AND C.CODIGO = R.CONDUCTOR "
        "LEFT JOIN PROVEEDORES P ON P.EMPRESA = R.EMPRESA AND P.CODIGO = R.CODIGOTALLER "
        "WHERE R.EMPRESA = :EMPRESA ORDER BY R.ANO, R.CODIGO"));
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Código"}, {"FECHAENTRADA", "Fecha Entrada"}, {"FECHASALIDA", "Fecha Salida"},
        {"DESCRIPCIONGENERAL", "Descripción"}, {"MATRICULA", "Matrícula"}, {"NOMBREPROPIETARIO", "Transportista"},
        {"NOMBRETIPO", "Tipo"}, {"NOMBRECONDUCTOR", "Conductor"}, {"TIPOTALLER", "Tipo taller"}, {"NOMBRETALLER", "Taller"},
        {"BASEIMPONIBLE", "Base imp."}, {"IVATOTAL", "IVA"}, {"TOTAL", "Total"}, {"PROPIETARIO", "Propietario"}};
    for (const auto& t : titulos) lista_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    lista_.open(sesion.Conexion());
    // These three fields form the key handed to editRecord and deleteRecord, and OnAceptado builds
    // the same one to find the saved row. EMPRESA is therefore selected and only hidden from view.
    setRecords(&lista_, {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    grid()->setColumnHidden(grid()->columnOf(QStringLiteral("EMPRESA")), true);
    grid()->setFooterSums({QStringLiteral("TOTAL"), QStringLiteral("BASEIMPONIBLE")});
    setSearchColumn(grid()->columnOf(QStringLiteral("CODIGO")));

    auto* imprimirReparaciones = toolBar()->addAction(QStringLiteral("Imprimir"));
    imprimirReparaciones->setObjectName(QStringLiteral("actImprimirReparaciones"));
    // The lambda drops the signal's bool, which in a direct connection would be converted to int
    // and arrive as modelo.
    connect(imprimirReparaciones, &QAction::triggered, this, [this] { Imprimir(); });
    auto* facturar = toolBar()->addAction(QStringLiteral("Facturar"));
    facturar->setObjectName(QStringLiteral("actFacturar"));
    connect(facturar, &QAction::triggered, this, &TfrmReparacionesPrincipal::Facturar);
}

TfrmReparacionesPrincipal::~TfrmReparacionesPrincipal() = default;

void TfrmReparacionesPrincipal::RefrescarRejilla()
{
    refresh();
}

// Year and number of each selected row, in the grid's order; empty when nothing is selected. The
// field positions are looked up once, before the loop.
QList<TIdReparacion> TfrmReparacionesPrincipal::Seleccionadas() const
{
    // Only the rows the user selected: the focused row alone is not a choice.
    const QList<int> filas = grid()->selectedRecordRows();
    const int a = lista_.fieldIndex(QStringLiteral("ANO")), c = lista_.fieldIndex(QStringLiteral("CODIGO"));
    QList<TIdReparacion> ids;
    for (int f : filas) ids << TIdReparacion{lista_.valueAt(f, a).toString(), lista_.valueAt(f, c).toInt()};
    return ids;
}

void TfrmReparacionesPrincipal::Imprimir(int modelo)
{
    // A positive modelo is used as given; 0 or less takes the one ModeloReparaciones returns for
    // the company.
    const int m = modelo > 0 ? modelo : ModeloReparaciones(sesion_->Conexion(), sesion_->EmpresaCodigo());
    ImprimeReparaciones(*impresora_, sesion_->Conexion(), sesion_->Empresa(), Seleccionadas(), m, sesion_->Empresa().UsuarioZoomFactor);
}

// Invoices the selected repairs, which must all belong to one owner, through the installed
// function or else through TDMFacturas.
void TfrmReparacionesPrincipal::Facturar()
{
    // Only what the user selected: with nothing selected there is no owner, and nothing is invoiced.
    const QList<int> filas = grid()->selectedRecordRows();
    const int p = lista_.fieldIndex(QStringLiteral("PROPIETARIO"));
    QSet<int> propietarios;
    for (int f : filas) propietarios << lista_.valueAt(f, p).toInt();
    // The set keeps each owner once: rows with owners 5, 5, 5 leave one entry and go on, 5 and 8
    // leave two and stop, and an empty selection leaves none and stops too.
    if (propietarios.size() != 1) {
        MensajeAviso(QStringLiteral("Seleccione solo facturas de un mismo cliente"), true);
        return;
    }
    if (facturador()) {
        facturador()(*sesion_, Seleccionadas());
    } else {
        // One invoice dated today with one line per repair line.
        QList<::TIdReparacion> ids;
        // The invoicing module has its own type of the same name in the global namespace, so each
        // identifier is copied across.
        for (const TIdReparacion& r : Seleccionadas()) ids << ::TIdReparacion{r.Ano, r.Codigo};
        TDMFacturas dm(*sesion_);
        // The date is read once, so both date arguments agree even if midnight passes in between.
        const QDate hoy = reloj::hoy();
        dm.FacturaMultiplesReparacionesMismaFactura(ids, QStringLiteral("detallado"), false, hoy, 0, 0, hoy);
    }
    MensajeAviso(QStringLiteral("Facturación terminada"));
    refresh();
}

// Looked up in the registry instead of kept as a pointer, because the window deletes itself on
// closing.
QWidget* TfrmReparacionesPrincipal::recordWindow() const
{
    return widgets::openWindow(kVentana);
}

// Opens the repair of year a and number c, or a new one when a is 0. If a repair window is already
// open it is brought to the front and null is returned, because a second window would replace the
// repair the first is working on in dm_.
TfrmReparacion* TfrmReparacionesPrincipal::abre(int a, int c)
{
    if (QWidget* abierta = widgets::openWindow(kVentana)) {
        widgets::bringToFront(abierta);
        return nullptr;
    }
    auto* w = new TfrmReparacion(*dm_, *sesion_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    const bool ok = a > 0 ? w->Modificar(a, c) : w->Nuevo();
    if (!ok) {
        // Deleted directly: the window was never shown, so closeEvent with its question and layout
        // saving must not run.
        delete w;
        return nullptr;
    }
    // The callback uses this list and the window works on its dm_, so the list has to outlive the
    // window.
    w->OnAceptado = [this](int ano, int codigo) {
        refresh({{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}});
    };
    widgets::registerWindow(kVentana, w);
    widgets::showWindow(w);
    return w;
}

void TfrmReparacionesPrincipal::createRecord()
{
    abre(0, 0);
}

void TfrmReparacionesPrincipal::editRecord(const QVariantMap& key)
{
    const int c = key.value(QStringLiteral("CODIGO")).toInt();
    // Without a focused repair the code is 0 and nothing opens, except that a window already open
    // is still brought to the front; abre does that before looking at its arguments.
    if (c > 0 || widgets::openWindow(kVentana)) abre(key.value(QStringLiteral("ANO")).toInt(), c);
}

void TfrmReparacionesPrincipal::deleteRecord(const QVariantMap& key)
{
    // Deleting works on the same module as the open window and would disturb the repair being
    // edited, so it is refused until that window is closed.
    if (QWidget* abierta = widgets::openWindow(kVentana)) {
        widgets::bringToFront(abierta);
        return;
    }
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la reparación seleccionada?"), 2, true)) return;
    // A temporary window, never shown, that only lends its Eliminar; the list is read again only
    // if the deletion succeeded.
    TfrmReparacion w(*dm_, *sesion_);
    if (w.Eliminar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt())) refresh();
}

TfrmReparacionesPrincipal* AbreReparaciones(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmReparacionesPrincipal>(kLista, [&] {
        auto* w = new TfrmReparacionesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Registers the openers of the delivery note and repair lists by name. DMPrincipal is asked when a
// list is opened, not at registration, so this can run before there is a session; without one the
// opener returns null.
void InstalaVentanasTaller()
{
    widgets::registerOpener(QStringLiteral("frmAlbEntradaPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreAlbaranesEntradaTaller(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(kLista, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreReparaciones(dm->Contexto()) : nullptr;
    });
}

} // namespace logistics
