/*
 * Edits a warehouse delivery note, entry or exit, with its lines and attached documents. The
 * window and its line dialog share one data module that holds the note in memory: editors are
 * filled from it, line changes are posted to it, and Aceptar reads the header back and saves.
 * Attached documents run in a transaction of the window's own, committed after the note is saved
 * and rolled back on closing otherwise. Unsaved changes are found by comparing a text signature of
 * the editors with the one taken on loading. AbreAlbaranLogistica is the way in and must load a
 * note before showing the window.
 */
#include "logistics/ui/VentanaAlbaranLogistica.h"
#include "logistics/ui/PanelLineasTaller.h"

#include <QApplication>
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
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>

#include "base/Excepciones.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "logistics/ImpresionAlbaranes.h"
#include "logistics/ui/BusquedaAlmacenes.h"
#include "logistics/ui/RejillaMemoria.h"
#include "output/UtilidadesInformes.h"
#include "output/VelMultiprint.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

namespace {

// Cuts zeros down to two decimals: "12,5000" ends as "12,50", while "12,3450" loses one zero and
// stops at the 5. Without a comma nothing is cut, otherwise "100" would lose its own zeros.
QString importeTexto(Currency c)
{
    QString s = QString::fromStdString(c.toDisplayString(4, false));
    while (s.endsWith(QLatin1Char('0')) && s.indexOf(QLatin1Char(',')) >= 0 && s.size() - s.indexOf(QLatin1Char(',')) > 3) s.chop(1);
    return s;
}

// An amount typed by the user ("1234,5" or "1.234,50"); empty is 0.
bool leeImporte(const QString& texto, Currency& valor)
{
    const QString t = texto.trimmed();
    if (t.isEmpty()) {
        valor = Currency();
        return true;
    }
    const auto v = Currency::parseDisplay(t.toStdString());
    // On a text that is not a number `valor` keeps what it had. The window's price handler counts
    // on this and simply goes on with the note's earlier price.
    if (!v) return false;
    valor = *v;
    return true;
}

QString textoOpcion(const QString& v) { return v.trimmed(); }

// One grid column of the lines. `editable` decides both whether the memory field is read-only and
// whether AceptarRejilla writes the cell back to the line; `visible` only hides the column. A
// hidden but editable column therefore still goes through asignaLinea with the text it was filled
// with.
struct Columna {
    const char* campo;
    const char* titulo;
    bool editable;
    bool visible;
};

// The order matters: a column's place here is its field position in the memory set and the index
// AceptarRejilla reads it by. The entry list contains the exit columns too, so the change checks
// use it for both kinds of note. A new line field has to be added here, in valorLinea and in
// asignaLinea if it can be edited, or its changes go unnoticed.
QList<Columna> columnasLineas(TipoAlbaran tipo)
{
    if (tipo == TipoAlbaran::Entrada)
        return {{"DESCRIPCION", "Descripción", true, true}, {"CANTIDAD", "Cantidad", true, true}, {"IMPORTE", "Importe", true, true},
                {"PRECIOTIPO", "Precio Tipo", true, true}, {"TOTAL", "Total", false, true}, {"REFCLIENTE", "Ref. Cliente", true, true},
                {"VOLUMEN", "Volumen M3", true, true}, {"PESO", "Peso (kg)", true, true}, {"ALMACEN", "Almacén", true, true},
                {"SECTOR", "Sector", true, true}, {"CALLE", "Calle", true, true}, {"ESTANTERIA", "Estantería", true, true},
                {"FILA", "Fila", true, true}, {"FORMATO", "Formato", true, true}, {"M2", "M2", true, true},
                {"ALBARANCLIENTE", "Alb. Cliente", true, true}, {"CANTIDADPENDIENTESALIDA", "Pendiente salir", false, true}};
    return {{"DESCRIPCION", "Descripción", false, true}, {"CANTIDAD", "Cantidad", true, true}, {"IMPORTE", "Importe", true, true},
            {"TOTAL", "Total", false, true}, {"PRECIOTIPO", "Precio Tipo", true, false}, {"REFCLIENTE", "Ref. Cliente", true, false},
            {"ALBARANCLIENTE", "Alb. Cliente", true, false}, {"PESO", "Peso (kg)", false, false}, {"M2", "M2", false, false},
            {"VOLUMEN", "Volumen M3", false, false}};
}

QString valorLinea(const TLineaAlbaranLogistica& l, const QString& c)
{
    if (c == u"DESCRIPCION") return l.Descripcion;
    if (c == u"CANTIDAD") return importeTexto(l.Cantidad);
    if (c == u"IMPORTE") return importeTexto(l.Importe);
    if (c == u"PRECIOTIPO") return l.PrecioTipo;
    if (c == u"TOTAL") return importeTexto(l.Total);
    if (c == u"REFCLIENTE") return l.RefCliente;
    if (c == u"VOLUMEN") return importeTexto(l.Volumen);
    if (c == u"PESO") return importeTexto(l.Peso);
    if (c == u"M2") return importeTexto(l.M2);
    // Warehouse 0 means none and is shown blank; asignaLinea turns the blank back into 0, so an
    // untouched cell keeps its meaning.
    if (c == u"ALMACEN") return l.Almacen > 0 ? QString::number(l.Almacen) : QString();
    if (c == u"SECTOR") return l.Sector;
    if (c == u"CALLE") return l.Calle;
    if (c == u"ESTANTERIA") return l.Estanteria;
    if (c == u"FILA") return l.Fila;
    if (c == u"FORMATO") return l.Formato;
    if (c == u"ALBARANCLIENTE") return l.AlbaranCliente;
    if (c == u"CANTIDADPENDIENTESALIDA") return importeTexto(l.CantidadPendiente);
    return {};
}

// Writes a grid cell into the line; false with the reason when the text cannot be held.
bool asignaLinea(TLineaAlbaranLogistica& l, const QString& c, const QString& v, QString& error)
{
    const auto importe = [&](Currency& destino) {
        if (leeImporte(v, destino)) return true;
        error = QStringLiteral("\"%1\" no es un número válido.").arg(v);
        return false;
    };
    // A text that is too long is refused, not cut, so the user does not lose the end of it
    // unawares. The limits given below are the same 250 and 10 that the line dialog sets on its
    // boxes and must change together with them.
    const auto limitado = [&](QString& destino, int largo) {
        if (v.size() > largo) {
            error = QStringLiteral("El texto \"%1\" es demasiado largo (%2 caracteres como máximo).").arg(v).arg(largo);
            return false;
        }
        destino = v;
        return true;
    };
    if (c == u"DESCRIPCION") { l.Descripcion = v; return true; }
    if (c == u"CANTIDAD") return importe(l.Cantidad);
    if (c == u"IMPORTE") return importe(l.Importe);
    if (c == u"VOLUMEN") return importe(l.Volumen);
    if (c == u"PESO") return importe(l.Peso);
    if (c == u"M2") return importe(l.M2);
    if (c == u"PRECIOTIPO") {
        // The mode is compared and stored trimmed and in lower case, so " M2 " is taken as "m2".
        // An empty text is valid and means that the line has no mode.
        const QString modo = v.trimmed().toLower();
        bool valido = modo.isEmpty();
        for (const auto& m : ModosPrecioLinea()) valido = valido || modo == QString::fromUtf8(m.valor);
        if (!valido) {
            error = QStringLiteral("\"%1\" no es un modo de cálculo del importe (cantidad, kg, tonelada, m2 o m3).").arg(v);
            return false;
        }
        l.PrecioTipo = modo;
        return true;
    }
    if (c == u"ALMACEN") {
        bool ok = true;
        // `ok` starts true because a blank cell never reaches toInt and stands for no warehouse.
        // "abc" fails in the conversion, and "-3" converts but is refused by the sign check.
        const int a = v.trimmed().isEmpty() ? 0 : v.trimmed().toInt(&ok);
        if (!ok || a < 0) {
            error = QStringLiteral("\"%1\" no es un código de almacén válido.").arg(v);
            return false;
        }
        l.Almacen = a;
        return true;
    }
    if (c == u"REFCLIENTE") return limitado(l.RefCliente, 250);
    if (c == u"ALBARANCLIENTE") return limitado(l.AlbaranCliente, 250);
    if (c == u"FORMATO") return limitado(l.Formato, 250);
    if (c == u"SECTOR") return limitado(l.Sector, 10);
    if (c == u"CALLE") return limitado(l.Calle, 10);
    if (c == u"ESTANTERIA") return limitado(l.Estanteria, 10);
    if (c == u"FILA") return limitado(l.Fila, 10);
    // A column not handled above is accepted without writing anything. The computed ones, such as
    // TOTAL, are not editable, so AceptarRejilla does not bring them here.
    return true;
}

// Builds a single text out of the note's header and lines, so that two states of the note can be
// compared with one string comparison. A header field left out here can change without the window
// asking before it closes. The time counts to the minute, which is what its editor shows.
QString firmaAlbaran(const TAlbaranLogistica& a)
{
    QStringList p{QString::number(a.Ano), a.Serie, QString::number(a.Codigo), a.Fecha.toString(Qt::ISODate),
                  a.Hora.toString(QStringLiteral("HH:mm")), QString::number(a.Cliente), a.Observaciones,
                  QString::number(a.Precio.raw()), a.PrecioTipo, QString::number(a.ViajeAno), QString::number(a.ViajeCodigo)};
    for (const auto& l : a.Lineas)
        for (const auto& c : columnasLineas(TipoAlbaran::Entrada)) p << valorLinea(l, QString::fromUtf8(c.campo));
    // The codes are added because two lines can show the same texts and still be different lines,
    // for example when they come from different entry lines.
    for (const auto& l : a.Lineas) p << QString::number(l.Codigo) << QString::number(l.CodigoLineaEntrada);
    // The separator is a control character that is not normally typed. Without it the neighbouring
    // values "1", "23" and "12", "3" would give the same text.
    return p.join(QChar(0x1f));
}

void llenaModos(QComboBox* combo, const QList<TModoPrecio>& modos)
{
    // The blank entry must stay first: its empty data means no mode, and eligeModo falls back to
    // index 0 when it does not find a value.
    combo->addItem(QString(), QString());
    for (const auto& m : modos) combo->addItem(QString::fromUtf8(m.titulo), QString::fromUtf8(m.valor));
}

void eligeModo(QComboBox* combo, const QString& valor)
{
    // The search ignores case and outer spaces of the stored value, in the same way asignaLinea
    // normalises what is typed in the grid.
    const int i = combo->findData(valor.trimmed().toLower());
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

} // namespace

// Runs the dialog with exec(), which blocks until it closes, and gives true on acceptance. The
// window keeps the function in muestraModal and opens its line dialog and its picker through it,
// so replacing that member changes how both are run.
TMuestraModal MuestraModalPorDefecto()
{
    return [](QDialog& d) { return d.exec() == QDialog::Accepted; };
}

// The name has two uses that must agree: it is the window's object name and the key under which
// AbreAlbaranLogistica looks for a window already open.
QString NombreVentanaAlbaran(TipoAlbaran tipo)
{
    return tipo == TipoAlbaran::Entrada ? QStringLiteral("frmLogisticaAlbaranEntrada") : QStringLiteral("frmLogisticaAlbaranSalida");
}

// ---------------------------------------------------------------- line dialog

TfrmLogisticaAlbaranLinea::TfrmLogisticaAlbaranLinea(TDMLogisticaAlbaranes& dm, QWidget* parent)
    : QDialog(parent),
      refCliente(new QLineEdit(this)),
      albCliente(new QLineEdit(this)),
      descripcion(new QPlainTextEdit(this)),
      cantidad(new QLineEdit(this)),
      aceptar(new QPushButton(QStringLiteral("&Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      dm_(dm)
{
    // The kind of note decides which editors exist. For an exit note the ones from `importe` to
    // `modo` are not created, and muestra and lee take a null `importe` as the sign to stop after
    // the common fields.
    const bool entrada = dm.Tipo() == TipoAlbaran::Entrada;
    setObjectName(entrada ? QStringLiteral("frmLogisticaAlbaranEntradaLinea") : QStringLiteral("frmLogisticaAlbaranSalidaLinea"));
    setWindowTitle(entrada ? QStringLiteral("Albarán entrada bulto") : QStringLiteral("Albarán salida bulto"));
    refCliente->setMaxLength(250);
    albCliente->setMaxLength(250);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ref. Cliente"), refCliente);
    form->addRow(QStringLiteral("Alb. Cliente"), albCliente);
    form->addRow(QStringLiteral("Descripcion"), descripcion);
    descripcion->setMaximumHeight(70);
    form->addRow(QStringLiteral("Cantidad"), cantidad);
    if (entrada) {
        importe = new QLineEdit(this);
        peso = new QLineEdit(this);
        formato = new QLineEdit(this);
        formato->setMaxLength(250);
        volumen = new QLineEdit(this);
        almacen = new QSpinBox(this);
        almacen->setRange(0, INT_MAX);
        // The box shows this text instead of its minimum, so warehouse 0 looks blank. It has to be
        // a space because Qt takes an empty special text as having none and would show "0".
        almacen->setSpecialValueText(QStringLiteral(" "));
        almacen->setObjectName(QStringLiteral("edtAlmacen"));
        almacenBuscar = new QToolButton(this);
        almacenBuscar->setObjectName(QStringLiteral("btnBuscarAlmacen"));
        almacenBuscar->setText(QStringLiteral("..."));
        almacenBuscar->setToolTip(QStringLiteral("Buscar almacén"));
        connect(almacenBuscar, &QToolButton::clicked, this, &TfrmLogisticaAlbaranLinea::BuscaAlmacen);
        sector = new QLineEdit(this);
        calle = new QLineEdit(this);
        estanteria = new QLineEdit(this);
        fila = new QLineEdit(this);
        for (QLineEdit* e : {sector, calle, estanteria, fila}) e->setMaxLength(10);
        modo = new QComboBox(this);
        llenaModos(modo, ModosPrecioLinea());
        form->addRow(QStringLiteral("Importe"), importe);
        form->addRow(QStringLiteral("Peso"), peso);
        form->addRow(QStringLiteral("Formato"), formato);
        form->addRow(QStringLiteral("Volumen"), volumen);
        auto* filaAlmacen = new QHBoxLayout;
        filaAlmacen->addWidget(almacen);
        filaAlmacen->addWidget(almacenBuscar);
        filaAlmacen->addStretch(1);
        form->addRow(QStringLiteral("Almacen"), filaAlmacen);
        auto* ubicacion = new QHBoxLayout;
        for (auto [titulo, editor] : {std::pair{"Sector", sector}, {"Calle", calle}, {"Estanteria", estanteria}, {"Fila", fila}}) {
            ubicacion->addWidget(new QLabel(QString::fromUtf8(titulo), this));
            ubicacion->addWidget(editor);
        }
        form->addRow(ubicacion);
        form->addRow(QStringLiteral("Modo Calculo Importe:"), modo);
    } else {
        // In an exit note the description can be read but not typed, and lee does not take it back
        // from the box.
        descripcion->setReadOnly(true);
    }
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addLayout(botones);
    aceptar->setDefault(true);
    // Both buttons lead to this class's overrides, so accepting validates the amounts and
    // cancelling asks about changes. The Escape key also ends in reject() and gets the same
    // question.
    connect(aceptar, &QPushButton::clicked, this, &TfrmLogisticaAlbaranLinea::accept);
    connect(cancelar, &QPushButton::clicked, this, &TfrmLogisticaAlbaranLinea::reject);
}

void TfrmLogisticaAlbaranLinea::BuscaAlmacen()
{
    if (!almacen) return;
    TfrmAlmacenBusquedas b(dm_.Conexion(), dm_.EmpresaCodigo(), this);
    // The search can be run by a function supplied from outside; without one it is shown modally.
    if (muestraBusqueda) muestraBusqueda(b);
    else b.exec();
    // The dialog's result is not looked at: a code above 0 means that a warehouse was picked, and
    // otherwise the box keeps its value.
    if (b.AlmacenSeleccionado > 0) almacen->setValue(b.AlmacenSeleccionado);
}

void TfrmLogisticaAlbaranLinea::Nueva()
{
    // The index -1 marks a line that is not in the note yet. accept hands it to PostLinea, just as
    // AceptarRejilla does for the rows added in the grid.
    indice_ = -1;
    linea_ = dm_.NuevaLinea();
    muestra();
}

void TfrmLogisticaAlbaranLinea::Modificar(int indice)
{
    indice_ = indice;
    // This is a copy, so the note does not change until accept posts it. An index outside the list
    // gives a default line because QList::value does not fail.
    linea_ = dm_.Albaran().Lineas.value(indice);
    muestra();
}

void TfrmLogisticaAlbaranLinea::muestra()
{
    refCliente->setText(linea_.RefCliente);
    albCliente->setText(linea_.AlbaranCliente);
    descripcion->setPlainText(linea_.Descripcion);
    cantidad->setText(importeTexto(linea_.Cantidad));
    // The dialog of an exit note has no further editors; going on would use null pointers.
    if (!importe) return;
    importe->setText(importeTexto(linea_.Importe));
    peso->setText(importeTexto(linea_.Peso));
    formato->setText(linea_.Formato);
    volumen->setText(importeTexto(linea_.Volumen));
    almacen->setValue(linea_.Almacen);
    sector->setText(linea_.Sector);
    calle->setText(linea_.Calle);
    estanteria->setText(linea_.Estanteria);
    fila->setText(linea_.Fila);
    eligeModo(modo, linea_.PrecioTipo);
}

// Reads the editors into `l` and gives false when an amount is not a number. `l` must come in as a
// copy of the line being edited, because the fields without an editor here keep what they had. On
// false it may be half filled, so accept and HayCambios do not use it.
bool TfrmLogisticaAlbaranLinea::lee(TLineaAlbaranLogistica& l) const
{
    l.RefCliente = refCliente->text();
    l.AlbaranCliente = albCliente->text();
    if (!importe) return leeImporte(cantidad->text(), l.Cantidad);
    l.Descripcion = descripcion->toPlainText();
    // The reading stops at the first bad text: with "x" as the quantity, the amount, weight and
    // volume are not read at all.
    bool ok = leeImporte(cantidad->text(), l.Cantidad) && leeImporte(importe->text(), l.Importe) &&
              leeImporte(peso->text(), l.Peso) && leeImporte(volumen->text(), l.Volumen);
    l.Formato = formato->text();
    l.Almacen = almacen->value();
    l.Sector = sector->text();
    l.Calle = calle->text();
    l.Estanteria = estanteria->text();
    l.Fila = fila->text();
    l.PrecioTipo = modo->currentData().toString();
    return ok;
}

bool TfrmLogisticaAlbaranLinea::HayCambios() const
{
    TLineaAlbaranLogistica l = linea_;
    // A text that cannot be read differs from what was loaded, so it counts as a change and
    // cancelling asks first.
    if (!lee(l)) return true;
    // Values are compared as they are shown, so typing "3" over "3,00" is not a change.
    for (const auto& c : columnasLineas(TipoAlbaran::Entrada))
        if (valorLinea(l, QString::fromUtf8(c.campo)) != valorLinea(linea_, QString::fromUtf8(c.campo))) return true;
    return false;
}

void TfrmLogisticaAlbaranLinea::accept()
{
    // Works on a copy so that a refused amount leaves both the note and linea_ as they were, with
    // the dialog still open for correction.
    TLineaAlbaranLogistica l = linea_;
    if (!lee(l)) {
        MensajeAviso(QStringLiteral("Alguna de las cantidades o importes no es un número válido."), true);
        return;
    }
    dm_.PostLinea(l, indice_);
    // The posted line becomes the new base of comparison, so HayCambios no longer finds
    // differences in a line already handed over.
    linea_ = l;
    QDialog::accept();
}

void TfrmLogisticaAlbaranLinea::reject()
{
    // Without changes the dialog closes with no question. A negative answer returns before
    // QDialog::reject, which keeps the dialog open with everything typed.
    if (HayCambios() &&
        !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta línea.\r\n"
                                        "¿Está seguro de que desea cancelar?"), 2, true))
        return;
    QDialog::reject();
}

// ---------------------------------------------------------------- note window

TfrmLogisticaAlbaran::TfrmLogisticaAlbaran(TipoAlbaran tipo, TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent),
      muestraModal(MuestraModalPorDefecto()),
      codigo(new QLabel(this)),
      claveAno(new QSpinBox(this)),
      claveSerie(new QLineEdit(this)),
      claveCodigo(new QSpinBox(this)),
      fecha(new widgets::DateBox(this)),
      hora(new QTimeEdit(this)),
      paginas(new QTabWidget(this)),
      cliente(new QSpinBox(this)),
      nombreCliente(new QComboBox(this)),
      precio(new QLineEdit(this)),
      precioTipo(new QComboBox(this)),
      total(new QLineEdit(this)),
      viajeAno(new QSpinBox(this)),
      viajeCodigo(new QSpinBox(this)),
      observaciones(new QPlainTextEdit(this)),
      lineas(new widgets::GridView(this)),
      nueva(new QPushButton(QStringLiteral("&Nueva"), this)),
      editar(new QPushButton(QStringLiteral("&Editar"), this)),
      eliminar(new QPushButton(QStringLiteral("E&liminar"), this)),
      lineaAceptar(new QPushButton(QStringLiteral("&Aceptar"), this)),
      lineaCancelar(new QPushButton(QStringLiteral("&Cancelar"), this)),
      aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)),
      tipo_(tipo),
      sesion_(&sesion),
      dm_(std::make_unique<TDMLogisticaAlbaranes>(tipo, sesion.Conexion(), sesion.Empresa())),
      layouts_(std::make_unique<widgets::StoredGridLayouts>())
{
    const bool entrada = tipo == TipoAlbaran::Entrada;
    setObjectName(NombreVentanaAlbaran(tipo));
    setWindowTitle(entrada ? QStringLiteral("Logistica albarán entrada") : QStringLiteral("Logistica albarán salida"));
    TfrmPrincipal* principal = FrmPrincipal();
    // "Ventana" edits lines in the dialog and "Rejilla" in the grid itself; case does not matter
    // when it is compared. Without a main window the dialog is used. New lines of an exit note
    // ignore this setting and come from the picker.
    ModoLineas = principal ? principal->ModoLineas : QStringLiteral("Ventana");

    // Upper panel: code (double-click shows the key boxes), date and time.
    auto* superior = new QWidget(this);
    superior->setObjectName(QStringLiteral("pnlSuperior"));
    auto* arriba = new QHBoxLayout(superior);
    arriba->setContentsMargins(0, 0, 0, 0);
    QFont negrita = codigo->font();
    negrita.setBold(true);
    codigo->setFont(negrita);
    codigo->setObjectName(QStringLiteral("lblCodigo"));
    codigo->setToolTip(QStringLiteral("Doble clic para cambiar la serie o el número"));
    // QLabel has no double-click signal, so the window watches the label's events and eventFilter
    // opens the key boxes.
    codigo->installEventFilter(this);
    claveAno->setRange(1900, 9999);
    // The year is shown but cannot be typed: CambiaClave changes the series or the number and
    // keeps the year.
    claveAno->setEnabled(false);
    claveSerie->setMaxLength(4);
    claveSerie->setMaximumWidth(60);
    claveCodigo->setRange(1, INT_MAX);
    arriba->addWidget(new QLabel(QStringLiteral("Código:"), this));
    arriba->addWidget(codigo);
    for (QWidget* w : {static_cast<QWidget*>(claveAno), static_cast<QWidget*>(claveSerie), static_cast<QWidget*>(claveCodigo)}) {
        arriba->addWidget(w);
        w->hide();
    }
    arriba->addSpacing(20);
    arriba->addWidget(new QLabel(QStringLiteral("Fecha:"), this));
    fecha->setCalendarPopup(true);
    hora->setDisplayFormat(QStringLiteral("HH:mm"));
    arriba->addWidget(fecha);
    arriba->addWidget(hora);
    arriba->addStretch(1);

    // Tab "Albarán".
    auto* albaran = new QWidget(this);
    auto* rejillaCab = new QGridLayout;
    cliente->setRange(0, INT_MAX);
    cliente->setSpecialValueText(QStringLiteral(" "));
    nombreCliente->setMinimumWidth(280);
    {
        const TAjustesEmpresa& a = sesion.Empresa();
        db::Transaction t(sesion.Conexion(), db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
        // Clients may belong to another company: with EmpresaClientesEmpresa 5 the list is that of
        // company 5, and with 0 it is the one of the note's own company. The list is read once, in
        // a short transaction that ends before the window is shown.
        q.bind(QStringLiteral("EMPRESA"), a.EmpresaClientesEmpresa > 0 ? a.EmpresaClientesEmpresa : a.EmpresaCodigo);
        q.execute();
        // The blank entry carries code 0, the same value the client box shows as blank, so having
        // no client looks the same in both controls.
        nombreCliente->addItem(QString(), 0);
        while (q.next()) nombreCliente->addItem(q.field(1).asString(), q.field(0).asInt());
        t.commit();
    }
    llenaModos(precioTipo, ModosPrecioAlbaran());
    total->setReadOnly(true);
    viajeAno->setRange(0, 9999);
    viajeAno->setSpecialValueText(QStringLiteral(" "));
    viajeCodigo->setRange(0, INT_MAX);
    viajeCodigo->setSpecialValueText(QStringLiteral(" "));
    auto* clienteFila = new QHBoxLayout;
    clienteFila->addWidget(cliente);
    clienteFila->addWidget(nombreCliente, 1);
    rejillaCab->addWidget(new QLabel(QStringLiteral("Cliente:"), this), 0, 0);
    rejillaCab->addLayout(clienteFila, 0, 1, 1, 3);
    rejillaCab->addWidget(new QLabel(entrada ? QStringLiteral("Precio entrada:") : QStringLiteral("Precio salida:"), this), 1, 0);
    auto* precioFila = new QHBoxLayout;
    precioFila->addWidget(precio);
    precioFila->addWidget(precioTipo);
    rejillaCab->addLayout(precioFila, 1, 1);
    rejillaCab->addWidget(new QLabel(entrada ? QStringLiteral("Total Entrada:") : QStringLiteral("Total salida:"), this), 1, 2);
    rejillaCab->addWidget(total, 1, 3);
    rejillaCab->addWidget(new QLabel(QStringLiteral("Viaje Relacionado:"), this), 2, 0);
    auto* viajeFila = new QHBoxLayout;
    viajeFila->addWidget(new QLabel(QStringLiteral("Año"), this));
    viajeFila->addWidget(viajeAno);
    viajeFila->addWidget(new QLabel(QStringLiteral("Código"), this));
    viajeFila->addWidget(viajeCodigo);
    viajeFila->addStretch(1);
    rejillaCab->addLayout(viajeFila, 2, 1);
    rejillaCab->addWidget(new QLabel(QStringLiteral("Observaciones:"), this), 3, 0, Qt::AlignTop);
    observaciones->setMaximumHeight(60);
    rejillaCab->addWidget(observaciones, 3, 1, 1, 3);

    lineas->setObjectName(QStringLiteral("cxGridLineas"));
    const auto columnas = columnasLineas(tipo);
    QList<TColumnaMemoria> campos;
    // The fields are added in the order of columnasLineas, with INDICE after them. That lets the
    // loop that hides columns use the same index for the list and for the grid.
    for (const auto& c : columnas) campos.append({c.campo, c.titulo, db::FieldType::String, !c.editable});
    // The line's place in the note, whatever order the user sorts the grid by.
    campos.append({"INDICE", "Indice", db::FieldType::Integer, true});
    DefineRejillaMemoria(filasLineas_, campos);
    // With the line's index as key, focusKey finds a line by its place in the note even when the
    // grid is sorted by another column.
    lineas->setKeyFields({QStringLiteral("INDICE")});
    lineas->setRecords(&filasLineas_);
    for (int i = 0; i < columnas.size(); ++i) lineas->setColumnHidden(i, !columnas[i].visible);
    lineas->setColumnHidden(lineas->columnOf(QStringLiteral("INDICE")), true);
    lineas->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells cannot be typed in until modoRejilla turns the triggers on.
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lineas->verticalHeader()->hide();
    auto* botonesLineas = new QHBoxLayout;
    for (QPushButton* b : {nueva, editar, eliminar, lineaAceptar, lineaCancelar}) botonesLineas->addWidget(b);
    botonesLineas->addStretch(1);
    lineaAceptar->hide();
    lineaCancelar->hide();

    auto* va = new QVBoxLayout(albaran);
    va->addLayout(rejillaCab);
    va->addLayout(botonesLineas);
    va->addWidget(lineas, 1);
    paginas->addTab(albaran, QStringLiteral("Albarán"));
    documentos_ = new TframeDocumentos(sesion, this);
    paginas->addTab(documentos_, QStringLiteral("Documentos"));

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(superior);
    v->addWidget(paginas, 1);
    v->addLayout(botones);
    resize(980, 600);

    // The code box and the name list follow each other, and `mostrando_` stops the change made in
    // one from coming back through the other. If code 999 is not in the list, the list goes to its
    // blank entry; without the flag that would set the box to 0 and wipe the code just typed.
    connect(cliente, &QSpinBox::valueChanged, this, [this](int c) {
        if (mostrando_) return;
        const int i = nombreCliente->findData(c);
        mostrando_ = true;
        nombreCliente->setCurrentIndex(i >= 0 ? i : 0);
        mostrando_ = false;
    });
    connect(nombreCliente, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (mostrando_ || i < 0) return;
        mostrando_ = true;
        cliente->setValue(nombreCliente->itemData(i).toInt());
        mostrando_ = false;
    });
    // The note's price and mode are written at once and the total shown.
    const auto recalcula = [this] {
        // While muestra fills the editors, this would write half-loaded values back into the note.
        if (mostrando_) return;
        Currency p;
        // An unreadable price leaves the note's last good one in place, and the total is worked
        // out with that. The user is told about it on saving, in leeCabecera.
        if (leeImporte(precio->text(), p)) dm_->Albaran().Precio = p;
        dm_->Albaran().PrecioTipo = precioTipo->currentData().toString();
        dm_->RecalculaTotalAlbaran();
        muestraTotales();
    };
    connect(precio, &QLineEdit::editingFinished, this, recalcula);
    connect(precioTipo, &QComboBox::currentIndexChanged, this, recalcula);
    connect(nueva, &QPushButton::clicked, this, &TfrmLogisticaAlbaran::NuevaLinea);
    connect(editar, &QPushButton::clicked, this, &TfrmLogisticaAlbaran::EditarLinea);
    connect(eliminar, &QPushButton::clicked, this, &TfrmLogisticaAlbaran::EliminarLinea);
    connect(lineaAceptar, &QPushButton::clicked, this, &TfrmLogisticaAlbaran::AceptarRejilla);
    connect(lineaCancelar, &QPushButton::clicked, this, &TfrmLogisticaAlbaran::CancelarRejilla);
    connect(lineas, &QTableView::doubleClicked, this, [this] {
        // While the grid is being edited, a double click belongs to the cell under it and must not
        // start another edit.
        if (!enRejilla_) EditarLinea();
    });
    connect(aceptar, &QPushButton::clicked, this, &TfrmLogisticaAlbaran::Aceptar);
    // Cancelling is a plain close, so the question about unsaved changes and the rollback of the
    // documents are found in one place, closeEvent.
    connect(cancelar, &QPushButton::clicked, this, &QWidget::close);
    connect(claveSerie, &QLineEdit::editingFinished, this, [this] {
        // editingFinished also comes when the box merely loses the focus, so a hidden box or an
        // unchanged series is ignored. The 0 means that no number was typed: the module sets the
        // key for the new series and the check for an existing number is skipped.
        if (claveSerie->isVisible() && claveSerie->text().trimmed() != dm_->Albaran().Serie)
            CambiaClave(claveSerie->text().trimmed(), 0);
    });
    connect(claveCodigo, &QSpinBox::editingFinished, this, [this] {
        // The same check for the number: leaving the box without changing it must not start a key
        // change.
        if (claveCodigo->isVisible() && claveCodigo->value() != dm_->Albaran().Codigo)
            CambiaClave(dm_->Albaran().Serie, claveCodigo->value());
    });
}

TfrmLogisticaAlbaran::~TfrmLogisticaAlbaran() = default;

QString TfrmLogisticaAlbaran::texto(const char* entrada, const char* salida) const
{
    return QString::fromUtf8(tipo_ == TipoAlbaran::Entrada ? entrada : salida);
}

bool TfrmLogisticaAlbaran::Nuevo()
{
    try {
        dm_->Nuevo();
        if (sesion_->Empresa().EmpresaAccionCrearRegistro == 1) {
            // Stored at once so that its number is taken now.
            if (!dm_->Guardar()) throw EVelmora(QStringLiteral("No se ha podido reservar un número para el albarán."));
        }
    } catch (const std::exception& e) {
        // Errors of the database are put into words by TextoErrorBaseDatos, the program's own ones
        // bring their message, and for the rest what() is shown. The database type is tested
        // first.
        const QString motivo = dynamic_cast<const db::Error*>(&e) ? TextoErrorBaseDatos(static_cast<const db::Error&>(e))
                             : dynamic_cast<const EVelmora*>(&e) ? static_cast<const EVelmora&>(e).message()
                                                                 : QString::fromUtf8(e.what());
        MensajeError(texto("Ha ocurrido un problema creando el albarán de entrada:\r\n", "Ha ocurrido un problema creando el albarán de salida:\r\n") + motivo, true);
        return false;
    }
    muestra();
    preparaDocumentos();
    // The starting signature is taken from the editors and not from the loaded note, so values
    // that the controls adjust do not count as changes. A note without a date, for instance, shows
    // today's, and that date is in the signature from the start.
    inicial_ = firmaAlbaran(desdeEditores());
    // The saved layout is applied once per window. Loading another note into it keeps the columns
    // as the user has arranged them since.
    if (!layouts_->restored()) layouts_->restore({lineas});
    return true;
}

bool TfrmLogisticaAlbaran::Modifica(int ano, const QString& serie, int codigoNota)
{
    // On false nothing has been shown and the documents' transaction has not been opened;
    // AbreAlbaranLogistica then deletes the window.
    if (!AbreDocumentoGuardado([&] { return dm_->Modifica(ano, serie, codigoNota); }, QStringLiteral("El albarán ya no existe: otro usuario lo ha eliminado."))) return false;
    muestra();
    preparaDocumentos();
    inicial_ = firmaAlbaran(desdeEditores());
    if (!layouts_->restored()) layouts_->restore({lineas});
    return true;
}

bool TfrmLogisticaAlbaran::Eliminar(int ano, const QString& serie, int codigoNota)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dm_->Eliminar(ano, serie, codigoNota);
    } catch (const EVelmora& e) {
        // Qt keeps override cursors on a stack, so the one set above has to be taken off on each
        // way out. It is done before the message, which would otherwise appear under the wait
        // cursor.
        QApplication::restoreOverrideCursor();
        MensajeAviso(e.message(), true);
        return false;
    } catch (const db::Error& e) {
        QApplication::restoreOverrideCursor();
        MensajeError(texto("Ha ocurrido un error eliminando el albarán de entrada: \r\n", "Ha ocurrido un error eliminando el albarán de Salida: \r\n") +
                         TextoErrorBaseDatos(e), true);
        return false;
    }
    QApplication::restoreOverrideCursor();
    return true;
}

void TfrmLogisticaAlbaran::muestra()
{
    // Setting the controls fires their change signals. With the flag up, the handlers do not write
    // to the note or move each other's controls until everything is filled; the totals and lines
    // come after it is lowered.
    mostrando_ = true;
    const TAlbaranLogistica& a = dm_->Albaran();
    codigo->setText(dm_->CodAlbaranCompleto());
    claveAno->setValue(a.Ano);
    claveSerie->setText(a.Serie);
    claveCodigo->setValue(a.Codigo);
    // An editor cannot show an invalid date or time, so today and 00:00 stand in. They reach the
    // note when leeCabecera reads the header.
    fecha->setDate(a.Fecha.isValid() ? a.Fecha : reloj::hoy());
    hora->setTime(a.Hora.isValid() ? a.Hora : QTime(0, 0));
    cliente->setValue(a.Cliente);
    const int i = nombreCliente->findData(a.Cliente);
    nombreCliente->setCurrentIndex(i >= 0 ? i : 0);
    precio->setText(importeTexto(a.Precio));
    eligeModo(precioTipo, a.PrecioTipo);
    viajeAno->setValue(a.ViajeAno);
    viajeCodigo->setValue(a.ViajeCodigo);
    observaciones->setPlainText(a.Observaciones);
    mostrando_ = false;
    muestraTotales();
    muestraLineas();
}

void TfrmLogisticaAlbaran::muestraTotales() { total->setText(importeTexto(dm_->Albaran().PrecioTotal)); }

void TfrmLogisticaAlbaran::muestraLineas()
{
    // The focused line has to be asked for before the refill, which replaces the rows.
    const int actual = lineaActual();
    const auto columnas = columnasLineas(tipo_);
    const auto& ls = dm_->Albaran().Lineas;
    QList<QVariantList> filas;
    for (int f = 0; f < ls.size(); ++f) {
        QVariantList fila;
        for (const auto& c : columnas) fila << valorLinea(ls[f], QString::fromUtf8(c.campo));
        // The index goes last because INDICE is the last field defined, and the values are matched
        // to the fields by order.
        fila << f;
        filas << fila;
    }
    LlenaRejillaMemoria(filasLineas_, filas);
    // After the last of five lines is deleted, index 4 is brought down to 3; with no line focused,
    // -1 becomes 0. An empty note is left out because the upper limit would then be -1, below the
    // lower one.
    if (!ls.isEmpty()) lineas->focusKey(std::clamp(actual, 0, int(ls.size()) - 1));
    editar->setEnabled(!ls.isEmpty());
    eliminar->setEnabled(!ls.isEmpty());
}

int TfrmLogisticaAlbaran::lineaActual() const
{
    const QModelIndex i = lineas->currentIndex();
    if (!i.isValid() || !lineas->records()) return -1;
    // The row of the grid is not the line's index once the user has sorted, so the index is read
    // from the row's INDICE cell. Without a focused row the result is -1, which the callers must
    // check before using it.
    const QVariant v = lineas->cellValue(i.row(), QStringLiteral("INDICE"));
    return v.isNull() ? -1 : v.toInt();
}

// Writes the header editors into the note held by the module. The price is read first, so that a
// refusal leaves the note untouched, and the total is worked out last because it needs the new
// price and mode.
bool TfrmLogisticaAlbaran::leeCabecera()
{
    TAlbaranLogistica& a = dm_->Albaran();
    Currency p;
    if (!leeImporte(precio->text(), p)) {
        MensajeAviso(QStringLiteral("El precio no es un importe válido."), true);
        return false;
    }
    a.Precio = p;
    a.PrecioTipo = precioTipo->currentData().toString();
    a.Fecha = fecha->date();
    a.Hora = hora->time();
    a.Cliente = cliente->value();
    a.ViajeAno = viajeAno->value();
    a.ViajeCodigo = viajeCodigo->value();
    a.Observaciones = observaciones->toPlainText();
    dm_->RecalculaTotalAlbaran();
    return true;
}

TAlbaranLogistica TfrmLogisticaAlbaran::desdeEditores(bool* valido) const
{
    // Works on a copy, so checking for changes does not alter the note. A price that is not a
    // number keeps the note's own price in the copy and is reported through `valido`.
    TAlbaranLogistica a = dm_->Albaran();
    Currency p;
    const bool ok = leeImporte(precio->text(), p);
    if (valido) *valido = ok;
    if (ok) a.Precio = p;
    a.PrecioTipo = precioTipo->currentData().toString();
    a.Fecha = fecha->date();
    a.Hora = hora->time();
    a.Cliente = cliente->value();
    a.ViajeAno = viajeAno->value();
    a.ViajeCodigo = viajeCodigo->value();
    a.Observaciones = observaciones->toPlainText();
    return a;
}

bool TfrmLogisticaAlbaran::HayCambios()
{
    // Rows open in the grid are not in the note yet and the signature would miss them, so grid
    // editing counts as a change by itself. An unreadable price also counts, because the copy then
    // holds the old price and would look unchanged.
    if (enRejilla_) return true;
    bool valido = true;
    const TAlbaranLogistica a = desdeEditores(&valido);
    return !valido || firmaAlbaran(a) != inicial_;
}

// Ties the documents tab to the note now loaded: folder, origin table and the key made of company,
// year, series and number. It must run after the module has loaded or created the note, since the
// key comes from there, and Inicializa goes last so that it finds everything set.
void TfrmLogisticaAlbaran::preparaDocumentos()
{
    documentos_->CargaAjustes(sesion_->Empresa());
    const TAlbaranLogistica& a = dm_->Albaran();
    const int empresa = sesion_->EmpresaCodigo();
    documentos_->RutaDocumentos = tipo_ == TipoAlbaran::Entrada ? documentos_->Ajustes.Rutas.RutaDocumentosLogisticaEntrada
                                                                : documentos_->Ajustes.Rutas.RutaDocumentosLogisticaSalida;
    documentos_->OrigenTabla = tipo_ == TipoAlbaran::Entrada ? QStringLiteral("logisticaalbentrada") : QStringLiteral("logisticaalbsalida");
    documentos_->Empresa = empresa;
    documentos_->OrigenID1 = QString::number(empresa);
    documentos_->OrigenID2 = QString::number(a.Ano);
    documentos_->OrigenID3 = a.Serie;
    documentos_->OrigenID4 = QString::number(a.Codigo);
    // Documents are kept with the note: written when it is saved, dropped when it is not.
    transDocumentos_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::ReadCommitted);
    // The frame gets a plain pointer while the window owns the transaction. It stays open until
    // Aceptar commits it or closeEvent rolls it back.
    documentos_->Transaccion = transDocumentos_.get();
    documentos_->Inicializa();
}

// Moves the attached documents to the note's current key when this is no longer the one they were
// loaded under, as after a change of series or number. The frame's fields still hold the old key
// when CambiaCodigo receives the new one, and are updated afterwards. The company, OrigenID1,
// stays the same.
void TfrmLogisticaAlbaran::rekeyDocumentos()
{
    const TAlbaranLogistica& a = dm_->Albaran();
    const QString ano = QString::number(a.Ano), cod = QString::number(a.Codigo);
    if (documentos_->OrigenID2 == ano && documentos_->OrigenID3 == a.Serie && documentos_->OrigenID4 == cod) return;
    documentos_->CambiaCodigo(documentos_->OrigenID1, ano, a.Serie, cod);
    documentos_->OrigenID2 = ano;
    documentos_->OrigenID3 = a.Serie;
    documentos_->OrigenID4 = cod;
}

// Saves in a fixed order: header into the note, pending document entry, the note itself, and then
// the documents' transaction. A refusal in the first three steps returns false with the window
// open and the documents not committed, except for a discarded entry, which closes it.
bool TfrmLogisticaAlbaran::Aceptar()
{
    if (enRejilla_) return false;
    if (!leeCabecera()) return false;
    try {
        if (!documentos_->PostPendiente()) return false;
        if (!dm_->Guardar()) return false;
    } catch (const EVelmora& e) {
        // Refused (more than pending, lines goods went out of, a lock): nothing was written.
        MensajeAviso(e.message(), true);
        // This refusal is told apart from the others by the start of its text alone, so the
        // wording here and in the message thrown must change together.
        if (e.message().startsWith(QStringLiteral("Los cambios introducidos han sido descartados"))) {
            // Another user changed or deleted the note: the entry cannot be saved any more.
            guardado_ = true;
            // With `guardado_` set, closeEvent does not ask about unsaved changes and goes
            // straight to dropping the documents.
            close();
        }
        return false;
    } catch (const db::Error& e) {
        if (e.isValidation())
            MensajeAviso(QStringLiteral("Alguno de los datos del albarán no es válido:\r\n") + TextoErrorBaseDatos(e), true);
        else
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    }
    try {
        // The documents follow the note because its key is settled once it has been saved. If this
        // step fails the note remains stored: the user is told, the window still closes, and
        // closeEvent rolls back the transaction if it is still active.
        rekeyDocumentos();
        if (transDocumentos_->isActive()) transDocumentos_->commit();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("El albarán se ha guardado, pero no sus documentos:\r\n") + TextoErrorBaseDatos(e), true);
    }
    inicial_ = firmaAlbaran(desdeEditores());
    guardado_ = true;
    const TAlbaranLogistica& a = dm_->Albaran();
    // The listener gets the key before close(), since the window may be set to delete itself on
    // closing.
    if (OnAceptado) OnAceptado(sesion_->EmpresaCodigo(), a.Ano, a.Serie, a.Codigo);
    close();
    return true;
}

void TfrmLogisticaAlbaran::MuestraClave()
{
    for (QWidget* w : {static_cast<QWidget*>(claveAno), static_cast<QWidget*>(claveSerie), static_cast<QWidget*>(claveCodigo)}) w->show();
    claveSerie->setFocus();
}

// Gives the note another series or another number. The new key is tried on the note in memory and
// undone by `vuelve` if it is empty, taken or cannot be saved. A new note, or one without lines,
// just keeps the key until it is saved; a stored note with lines is saved at once and the window
// closes.
void TfrmLogisticaAlbaran::CambiaClave(const QString& serie, int nuevoCodigo)
{
    TAlbaranLogistica& a = dm_->Albaran();
    const QString serieAntes = a.Serie;
    const int codigoAntes = a.Codigo;
    // Puts back the key in the note, in its boxes and in the label together, so that none of them
    // shows a number the note does not have.
    const auto vuelve = [&] {
        a.Serie = serieAntes;
        a.Codigo = codigoAntes;
        mostrando_ = true;
        claveSerie->setText(serieAntes);
        claveCodigo->setValue(codigoAntes);
        mostrando_ = false;
        codigo->setText(dm_->CodAlbaranCompleto());
    };
    if (serie.isEmpty()) {
        vuelve();
        return;
    }
    if (serie != a.Serie) dm_->EstableceAnoSerie(a.Ano, serie);
    else a.Codigo = nuevoCodigo;
    const QString error = texto("Ha ocurrido un error cambiando el número de albarán de entrada. Compruebe que no se esté utilizando un número existente.",
                                "Ha ocurrido un error cambiando el número de albarán de salida. Compruebe que no se esté utilizando un número existente.");
    // With 0, the call for a changed series, no number was typed and there is nothing to look up.
    // With a typed number, an existing note under the same year and series refuses the change.
    if (nuevoCodigo > 0 && dm_->ExisteAlbaran(a.Ano, a.Serie, a.Codigo)) {
        vuelve();
        MensajeAviso(error, true);
        return;
    }
    codigo->setText(dm_->CodAlbaranCompleto());
    claveCodigo->setValue(a.Codigo);
    if (dm_->Insertando() || a.Lineas.isEmpty()) return;   // taken with the note's save
    // A note with lines moves with them at once.
    bool ok = false;
    try {
        // The steps stop at the first that refuses, so nothing is saved with an unreadable price
        // or with a pending document that was not accepted.
        ok = leeCabecera() && documentos_->PostPendiente() && dm_->Guardar();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        vuelve();
        MensajeAviso(error, true);
        return;
    }
    MensajeInformacion(QStringLiteral("El albarán va a ser guardado para reflejar el cambio de código."), true);
    for (QWidget* w : {static_cast<QWidget*>(claveAno), static_cast<QWidget*>(claveSerie), static_cast<QWidget*>(claveCodigo)}) w->hide();
    // Aceptar carries the documents over to the new key, commits them, notifies the listener and
    // closes the window.
    Aceptar();
    MensajeInformacion(texto("Al modificar el número del albarán de entrada se han guardado el resto de cambios realizados en ella.",
                             "Al modificar el número del albarán de salida se han guardado el resto de cambios realizados en ella."), true);
}

void TfrmLogisticaAlbaran::NuevaLinea()
{
    if (enRejilla_) return;
    if (tipo_ == TipoAlbaran::Salida) {
        // The picker for an exit note is filtered by client, so it cannot be opened without one.
        if (cliente->value() <= 0) {
            MensajeAviso(QStringLiteral("Debe seleccionar un cliente antes de añadir bultos."), true);
            return;
        }
        // The client may so far be only in its box. The picker works on the same module, so the
        // note must have the client before it opens.
        dm_->Albaran().Cliente = cliente->value();
        TfrmLogisticaAlbaranSalidaBultosPendientes picker(*dm_, this);
        picker.IniciaFiltro(cliente->value());
        muestraModal(picker);
        // The refresh does not depend on how the picker was closed: the lines and the total are
        // shown again as the module has them.
        muestraLineas();
        muestraTotales();
        return;
    }
    if (ModoLineas.compare(QStringLiteral("Ventana"), Qt::CaseInsensitive) == 0) {
        TfrmLogisticaAlbaranLinea d(*dm_, this);
        d.Nueva();
        if (muestraModal(d)) {
            muestraLineas();
            // A line added through the dialog is the last of the note, so the focus goes there.
            lineas->focusKey(int(dm_->Albaran().Lineas.size()) - 1);
            muestraTotales();
        }
    } else if (ModoLineas.compare(QStringLiteral("Rejilla"), Qt::CaseInsensitive) == 0) {
        modoRejilla(true);
        const auto columnas = columnasLineas(tipo_);
        const TLineaAlbaranLogistica nuevaLinea = dm_->NuevaLinea();
        QVariantList fila;
        for (const auto& c : columnas) fila << valorLinea(nuevaLinea, QString::fromUtf8(c.campo));
        // The new row takes the first index beyond the note's lines: with three lines, 0 to 2, it
        // gets 3. AceptarRejilla recognises it as new because 3 is not below the number of lines
        // in the note. The note itself does not have the line until then.
        const int indice = filasLineas_.rowCount();
        fila << indice;
        filasLineas_.appendRows({fila}, db::RecordSet::RowStatus::Inserted);
        lineas->focusKey(indice);
        // With a sorted grid the appended row may be shown anywhere, so shownRowOf translates its
        // place in the set before the first cell gets the focus.
        lineas->setCurrentIndex(lineas->model()->index(lineas->shownRowOf(indice), 0));
    }
}

void TfrmLogisticaAlbaran::EditarLinea()
{
    if (enRejilla_) return;
    const int f = lineaActual();
    if (f < 0 || f >= dm_->Albaran().Lineas.size()) return;
    if (ModoLineas.compare(QStringLiteral("Ventana"), Qt::CaseInsensitive) == 0) {
        TfrmLogisticaAlbaranLinea d(*dm_, this);
        d.Modificar(f);
        if (muestraModal(d)) {
            muestraLineas();
            muestraTotales();
        }
    } else if (ModoLineas.compare(QStringLiteral("Rejilla"), Qt::CaseInsensitive) == 0) {
        // Grid mode opens the editable cells of the whole grid and not just the chosen line, which
        // is why AceptarRejilla reads the rows one after another.
        modoRejilla(true);
    }
}

void TfrmLogisticaAlbaran::EliminarLinea()
{
    if (enRejilla_) return;
    const int f = lineaActual();
    if (f < 0 || f >= dm_->Albaran().Lineas.size()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la línea seleccionada?"), 1, true)) return;
    dm_->EliminaLinea(f);
    // The refill numbers the lines again. Without it the rows after the deleted one would keep
    // their old INDICE and the next action would hit the wrong line.
    muestraLineas();
    muestraTotales();
}

// Switches the window between showing lines and typing them in the grid. Meanwhile the line
// buttons give way to their accept and cancel, and the note's own buttons and the key panel are
// disabled, so the note cannot be saved or renumbered with rows half typed.
void TfrmLogisticaAlbaran::modoRejilla(bool activo)
{
    enRejilla_ = activo;
    for (QPushButton* b : {nueva, editar, eliminar}) b->setVisible(!activo);
    lineaAceptar->setVisible(activo);
    lineaCancelar->setVisible(activo);
    aceptar->setEnabled(!activo);
    cancelar->setEnabled(!activo);
    // The panel is found by the object name given in the constructor, so both texts must change
    // together.
    findChild<QWidget*>(QStringLiteral("pnlSuperior"))->setEnabled(!activo);
    lineas->setEditTriggers(activo ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    lineas->setSelectionBehavior(activo ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
}

bool TfrmLogisticaAlbaran::AceptarRejilla()
{
    if (!enRejilla_) return true;
    // A row being typed is read as it stands.
    if (filasLineas_.state() != db::RecordSet::State::Browse) filasLineas_.post();
    const auto columnas = columnasLineas(tipo_);
    const auto& actuales = dm_->Albaran().Lineas;
    // Every row is read first: one value that cannot be held keeps the grid as typed.
    QList<TLineaAlbaranLogistica> leidas;
    // New lines are numbered on from the last one's Orden: if that is 7, the added row gets 8.
    int orden = actuales.isEmpty() ? 0 : actuales.last().Orden;
    const int indice = lineas->columnOf(QStringLiteral("INDICE"));
    for (int f = 0; f < filasLineas_.rowCount(); ++f) {
        const int i = filasLineas_.valueAt(f, indice).toInt();
        // An existing line is the starting point for its row, so the fields without an editable
        // column keep their values. A row beyond the note's lines starts from the module's new
        // line.
        TLineaAlbaranLogistica l = i < actuales.size() ? actuales[i] : dm_->NuevaLinea();
        if (i >= actuales.size()) l.Orden = ++orden;
        for (int c = 0; c < columnas.size(); ++c) {
            if (!columnas[c].editable) continue;
            QString error;
            if (!asignaLinea(l, QString::fromUtf8(columnas[c].campo), filasLineas_.valueAt(f, c).toString(), error)) {
                // Takes the focus to the cell that was refused. Grid mode stays on and nothing has
                // been posted yet, so the user can correct it and accept again.
                lineas->setCurrentIndex(lineas->model()->index(lineas->shownRowOf(f), c));
                MensajeAviso(error, true);
                return false;
            }
        }
        leidas << l;
    }
    // The count is fixed before posting because `actuales` refers to the note's own list, which
    // can grow during the loop. With three lines and one added row, rows 0 to 2 replace their
    // lines and row 3 is posted with -1 as new. This relies on the rows of the set being in the
    // note's order.
    const int existentes = int(actuales.size());
    for (int f = 0; f < leidas.size(); ++f) dm_->PostLinea(leidas[f], f < existentes ? f : -1);
    modoRejilla(false);
    muestraLineas();
    muestraTotales();
    return true;
}

void TfrmLogisticaAlbaran::CancelarRejilla()
{
    if (!enRejilla_) return;
    modoRejilla(false);
    // Filling the grid again from the note throws away what was typed, an added row included. The
    // total needs no refresh because the note was not touched.
    muestraLineas();
}

bool TfrmLogisticaAlbaran::eventFilter(QObject* o, QEvent* e)
{
    if (o == codigo && e->type() == QEvent::MouseButtonDblClick) {
        MuestraClave();
        // True ends the event here, so the label does not handle the double click as well.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void TfrmLogisticaAlbaran::closeEvent(QCloseEvent* e)
{
    // Rows being typed in the grid are changes not saved as well; leaving drops them.
    if ((enRejilla_ || (!guardado_ && HayCambios())) &&
        !MensajePregunta(QStringLiteral("¿Desea salir sin guardar los cambios?"), 2, true)) {
        // Ignoring the event keeps the window open with its entry and the documents' transaction
        // intact.
        e->ignore();
        return;
    }
    // Grid mode is left before the layout is saved, so the grid is back in its normal state by
    // then.
    if (enRejilla_) CancelarRejilla();
    layouts_->save();
    // Documents added to a note not saved are dropped with it.
    if (transDocumentos_ && transDocumentos_->isActive()) transDocumentos_->rollback();
    e->accept();
}

// Opens the window for a stored note, or for a new one when `ano` is 0. There is at most one
// registered window for each kind of note: if it is open it is brought to the front and returned
// with the note it already shows. Null means that the note could not be loaded or created, and the
// user has been told.
TfrmLogisticaAlbaran* AbreAlbaranLogistica(TipoAlbaran tipo, TContextoSesion& sesion, int ano, const QString& serie, int codigoNota)
{
    if (auto* abierta = qobject_cast<TfrmLogisticaAlbaran*>(widgets::openWindow(NombreVentanaAlbaran(tipo)))) {
        widgets::bringToFront(abierta);
        return abierta;
    }
    auto* w = new TfrmLogisticaAlbaran(tipo, sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    const bool ok = ano > 0 ? w->Modifica(ano, serie, codigoNota) : w->Nuevo();
    if (!ok) {
        // The window was never shown or closed, so its delete-on-close attribute has not acted and
        // it must be deleted by hand. It is registered further down, once it holds a note, so the
        // registry does not see a failed one.
        delete w;
        return nullptr;
    }
    widgets::registerWindow(NombreVentanaAlbaran(tipo), w);
    widgets::showWindow(w);
    return w;
}

} // namespace logistics
