/*
 * Edits the per-user display options of the trip lists and starts the recalculation of trip
 * amounts. The constructor builds the controls, loads the stored options into them and connects
 * the signals last; from then on changes in the lists update visibility and colour samples through
 * aplicaVisibilidad and pintaMuestras. Nothing is stored until Guarda gathers the controls into a
 * TOpcionesListaViajes and writes it to the registry. Colours travel as integers held in the item
 * data of the combos, with ponColor and colorDe as the two directions. Recalcula is independent of
 * the options and needs the session.
 */
#include "trips/ui/ViajesConfiguracion.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "core/ui/ColorTexto.h"
#include "core/ui/PreferenciasUsuario.h"
#include "db/Error.h"
#include "platform/Registry.h"
#include "trips/DModViajes.h"
#include "widgets/DateBox.h"

namespace trips {

namespace {

// Fills the list with the named colours, the integer form as item data, since that is what the
// options store and ponColor searches for. A name that does not convert to a valid colour is left
// out.
QComboBox* comboColor(QWidget* parent, const char* nombre)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(nombre));
    for (const QString& n : ColoresConNombre()) {
        const QColor col = TextoAColor(n);
        if (col.isValid()) c->addItem(n, EnteroDeColor(col));
    }
    return c;
}

// Builds a date field that can be left blank, which a date edit does not offer by itself.
// Recalcula turns that blank back into a null date, comparing with the same minimum.
QDateEdit* fechaVacia(QWidget* parent, const char* nombre)
{
    auto* d = new widgets::DateBox(parent);
    d->setObjectName(QString::fromLatin1(nombre));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setMinimumDate(QDate(1900, 1, 1));
    d->setSpecialValueText(QStringLiteral(" "));  // the minimum stands for an empty date
    d->setDate(d->minimumDate());
    return d;
}

} // namespace

TfrmViajesConfiguracion::TfrmViajesConfiguracion(TContextoSesion* sesion, QWidget* parent)
    : QDialog(parent),
      coloresEstado(new QComboBox(this)),
      colorSinValorar(comboColor(this, "cbColorSinValorar")),
      colorSinValorarTexto(comboColor(this, "cbColorSinValorarTexto")),
      colorFacturado(comboColor(this, "cbColorFacturado")),
      colorFacturadoTexto(comboColor(this, "cbColorFacturadoTexto")),
      colorSemiFacturado(comboColor(this, "cbColorSemiFacturado")),
      colorSemiFacturadoTexto(comboColor(this, "cbColorSemiFacturadoTexto")),
      muestraSinValorar(new QLabel(QStringLiteral("Pdte. valoración"), this)),
      muestraFacturado(new QLabel(QStringLiteral("Facturado"), this)),
      muestraSemiFacturado(new QLabel(QStringLiteral("Facturado parcial"), this)),
      tipoDiasDesde(new QComboBox(this)),
      diasDesde(new QLineEdit(QStringLiteral("1"), this)),
      tipoDiasHasta(new QComboBox(this)),
      diasHasta(new QLineEdit(QStringLiteral("1"), this)),
      mostrarAgenda(new QCheckBox(QStringLiteral("Mostrar agenda al iniciar la aplicación"), this)),
      recalcularDesde(fechaVacia(this, "dtRecalcularDesde")),
      recalcularHasta(fechaVacia(this, "dtRecalcularHasta")),
      recalcular(new QPushButton(QStringLiteral("Recalcular"), this)),
      aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)),
      sesion_(sesion)
{
    setObjectName(QStringLiteral("FrmViajesConfiguracion"));
    setWindowTitle(QStringLiteral("Configuración de transportes"));
    coloresEstado->setObjectName(QStringLiteral("cbColoresEstado"));
    tipoDiasDesde->setObjectName(QStringLiteral("cbTipoDiasDesde"));
    tipoDiasHasta->setObjectName(QStringLiteral("cbTipoDiasHasta"));
    diasDesde->setObjectName(QStringLiteral("edtDiasDesde"));
    diasHasta->setObjectName(QStringLiteral("edtDiasHasta"));
    mostrarAgenda->setObjectName(QStringLiteral("chkMostrarAgenda"));
    coloresEstado->addItems({QStringLiteral("Facturación"), QStringLiteral("Estado de transporte"), QStringLiteral("Facturación + estado"),
                             QStringLiteral("Estado + facturación")});
    tipoDiasDesde->addItems(TiposDiasDesde());
    tipoDiasHasta->addItems(TiposDiasHasta());
    // Without the automatic fill a label does not paint its own background, and the Window colour
    // set by pintaMuestras would not show.
    for (QLabel* m : {muestraSinValorar, muestraFacturado, muestraSemiFacturado}) {
        m->setAutoFillBackground(true);
        m->setMinimumWidth(120);
    }

    auto* opciones = new QGroupBox(QStringLiteral("Opciones de visualización"), this);
    auto* g = new QGridLayout(opciones);
    g->addWidget(new QLabel(QStringLiteral("Usar colores según:"), opciones), 0, 0);
    g->addWidget(coloresEstado, 0, 1, 1, 2);
    auto* texto = new QLabel(QStringLiteral("Texto:"), opciones);
    auto* fondo = new QLabel(QStringLiteral("Fondo:"), opciones);
    g->addWidget(texto, 1, 1);
    g->addWidget(fondo, 1, 2);
    g->addWidget(muestraSinValorar, 2, 0);
    g->addWidget(colorSinValorarTexto, 2, 1);
    g->addWidget(colorSinValorar, 2, 2);
    g->addWidget(muestraFacturado, 3, 0);
    g->addWidget(colorFacturadoTexto, 3, 1);
    g->addWidget(colorFacturado, 3, 2);
    g->addWidget(muestraSemiFacturado, 4, 0);
    g->addWidget(colorSemiFacturadoTexto, 4, 1);
    g->addWidget(colorSemiFacturado, 4, 2);
    g->addWidget(new QLabel(QStringLiteral("Mostrar desde:"), opciones), 5, 0);
    g->addWidget(tipoDiasDesde, 5, 1);
    g->addWidget(diasDesde, 5, 2);
    g->addWidget(new QLabel(QStringLiteral("Mostrar hasta:"), opciones), 6, 0);
    g->addWidget(tipoDiasHasta, 6, 1);
    g->addWidget(diasHasta, 6, 2);
    g->addWidget(mostrarAgenda, 7, 0, 1, 3);
    // The set that aplicaVisibilidad shows or hides together, the two column headings included. A
    // new colour row must be added here too, and the list must be filled before the first call.
    controlesColor_ = {texto, fondo, muestraSinValorar, muestraFacturado, muestraSemiFacturado, colorSinValorar, colorSinValorarTexto,
                       colorFacturado, colorFacturadoTexto, colorSemiFacturado, colorSemiFacturadoTexto};

    auto* grupoRecalculo = new QGroupBox(QStringLiteral("Recalcular importe de transportes"), this);
    auto* r = new QHBoxLayout(grupoRecalculo);
    r->addWidget(new QLabel(QStringLiteral("Fecha desde:"), grupoRecalculo));
    r->addWidget(recalcularDesde);
    r->addWidget(new QLabel(QStringLiteral("Fecha hasta:"), grupoRecalculo));
    r->addWidget(recalcularHasta);
    r->addWidget(recalcular);
    // The recalculation needs a session to build its data module, so without one the whole group
    // is hidden; the display options work either way.
    grupoRecalculo->setVisible(sesion_ != nullptr);

    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(opciones);
    v->addWidget(grupoRecalculo);
    v->addLayout(botones);

    // Opening: the stored values (older date texts translated); a text that matches no item
    // leaves the list without a choice.
    const platform::Registry usuario(platform::Registry::Root::CurrentUser);
    // If the user hive cannot be opened, the three lists are left without a choice, the days keep
    // the "1" given at construction and the colour combos stay on their first item.
    if (usuario.error().isEmpty()) {
        const TOpcionesListaViajes o = TOpcionesListaViajes::Lee(usuario);
        // An index outside the list becomes -1, no choice: with four entries 0 to 3 are taken as
        // they are, while a stored 7 gives -1.
        coloresEstado->setCurrentIndex(o.ColoresEstado >= 0 && o.ColoresEstado < coloresEstado->count() ? o.ColoresEstado : -1);
        ponColor(colorSinValorar, o.ColorSinValorar);
        ponColor(colorSinValorarTexto, o.ColorSinValorarTexto);
        ponColor(colorFacturado, o.ColorFacturado);
        ponColor(colorFacturadoTexto, o.ColorFacturadoTexto);
        ponColor(colorSemiFacturado, o.ColorSemiFacturado);
        ponColor(colorSemiFacturadoTexto, o.ColorSemiFacturadoTexto);
        tipoDiasDesde->setCurrentIndex(tipoDiasDesde->findText(o.TipoDiasDesde));
        tipoDiasHasta->setCurrentIndex(tipoDiasHasta->findText(o.TipoDiasHasta));
        diasDesde->setText(QString::number(o.DiasDesde));
        diasHasta->setText(QString::number(o.DiasHasta));
        mostrarAgenda->setChecked(o.MostrarAgenda);
    } else {
        coloresEstado->setCurrentIndex(-1);
        tipoDiasDesde->setCurrentIndex(-1);
        tipoDiasHasta->setCurrentIndex(-1);
    }
    // Called by hand because the signals are connected further down, which keeps the loading above
    // from repainting and relaying the dialog for each value set.
    aplicaVisibilidad();
    pintaMuestras();

    connect(coloresEstado, &QComboBox::currentIndexChanged, this, &TfrmViajesConfiguracion::aplicaVisibilidad);
    connect(tipoDiasDesde, &QComboBox::currentIndexChanged, this, &TfrmViajesConfiguracion::aplicaVisibilidad);
    connect(tipoDiasHasta, &QComboBox::currentIndexChanged, this, &TfrmViajesConfiguracion::aplicaVisibilidad);
    for (QComboBox* c : {colorSinValorar, colorSinValorarTexto, colorFacturado, colorFacturadoTexto, colorSemiFacturado,
                         colorSemiFacturadoTexto})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmViajesConfiguracion::pintaMuestras);
    // The dialog closes when Guarda succeeds; after a wrong number or a failed write it stays open
    // with the entries as typed.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (Guarda()) accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(recalcular, &QPushButton::clicked, this, &TfrmViajesConfiguracion::Recalcula);
}

// Selects the item whose data equals the stored integer. A colour outside the named list is
// appended with its own text and selected, so a colour the list does not know survives opening and
// saving unchanged. The search goes by value, not by text, and names that share one value resolve
// to the first of them.
void TfrmViajesConfiguracion::ponColor(QComboBox* c, int valor)
{
    int i = c->findData(valor);
    if (i < 0) {
        c->addItem(ColorATexto(ColorDeEntero(valor)), valor);
        i = c->count() - 1;
    }
    c->setCurrentIndex(i);
}

// A combo without a current item yields 0, because an empty QVariant converts to that.
int TfrmViajesConfiguracion::colorDe(const QComboBox* c) { return c->currentData().toInt(); }

// The number of days is shown when the last entry of its type list is chosen, so that entry must
// stay last in TiposDiasDesde and TiposDiasHasta. The colour controls follow the position in
// coloresEstado: 0, 2 and 3 involve invoicing and show them, while 1, "Estado de transporte", and
// -1 hide them. Reordering that list means changing these numbers.
void TfrmViajesConfiguracion::aplicaVisibilidad()
{
    diasDesde->setVisible(tipoDiasDesde->currentText() == TiposDiasDesde().last());
    diasHasta->setVisible(tipoDiasHasta->currentText() == TiposDiasHasta().last());
    const int c = coloresEstado->currentIndex();
    const bool colores = c == 0 || c == 2 || c == 3;
    for (QWidget* w : controlesColor_) w->setVisible(colores);
}

// Repaints the three samples from the current combos, so a choice is seen before it is saved. The
// combo without "Texto" in its name gives the background, the other the letters; swapping the
// arguments would invert the sample.
void TfrmViajesConfiguracion::pintaMuestras()
{
    const auto pinta = [](QLabel* l, const QComboBox* fondo, const QComboBox* texto) {
        QPalette p = l->palette();
        p.setColor(QPalette::Window, ColorDeEntero(colorDe(fondo)));
        p.setColor(QPalette::WindowText, ColorDeEntero(colorDe(texto)));
        l->setPalette(p);
    };
    pinta(muestraSinValorar, colorSinValorar, colorSinValorarTexto);
    pinta(muestraFacturado, colorFacturado, colorFacturadoTexto);
    pinta(muestraSemiFacturado, colorSemiFacturado, colorSemiFacturadoTexto);
}

// Both day texts must convert, also the one whose field is hidden at the moment. Surrounding
// blanks are dropped, so " 7 " gives 7, while "1,5" or an empty text is refused. A negative whole
// number passes, as no range is checked.
bool TfrmViajesConfiguracion::Guarda()
{
    bool okDesde = false, okHasta = false;
    TOpcionesListaViajes o;
    o.DiasDesde = diasDesde->text().trimmed().toInt(&okDesde);
    o.DiasHasta = diasHasta->text().trimmed().toInt(&okHasta);
    // Checked before anything is written, so a bad value leaves the stored options whole.
    if (!okDesde || !okHasta) {
        // With both values wrong the message quotes the first one; the second is reported on the
        // next attempt.
        MensajeAviso(QStringLiteral("'%1' no es un valor entero válido.").arg(!okDesde ? diasDesde->text() : diasHasta->text()), true);
        return false;
    }
    o.ColoresEstado = coloresEstado->currentIndex();
    o.ColorSinValorar = colorDe(colorSinValorar);
    o.ColorSinValorarTexto = colorDe(colorSinValorarTexto);
    o.ColorFacturado = colorDe(colorFacturado);
    o.ColorFacturadoTexto = colorDe(colorFacturadoTexto);
    o.ColorSemiFacturado = colorDe(colorSemiFacturado);
    o.ColorSemiFacturadoTexto = colorDe(colorSemiFacturadoTexto);
    o.TipoDiasDesde = tipoDiasDesde->currentText();
    o.TipoDiasHasta = tipoDiasHasta->currentText();
    o.MostrarAgenda = mostrarAgenda->isChecked();
    // The hive is opened anew for writing, since the constructor's registry object was local to
    // the loading. Opening and writing share the try, so a failure in either gives the same
    // message and returns false.
    try {
        platform::Registry usuario(platform::Registry::Root::CurrentUser);
        o.Guarda(usuario);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se han podido guardar las opciones: ") + QString::fromUtf8(e.what()), true);
        return false;
    }
    // Saving does not touch lists that are already open, hence the notice to restart.
    MensajeInformacion(QStringLiteral("Debe reiniciar la aplicación para que lo cambios surtan efecto."), true);
    return true;
}

void TfrmViajesConfiguracion::Recalcula()
{
    // The button is hidden without a session, but this method is public and can be called
    // directly.
    if (!sesion_) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer recalcular los importes de los transportes?"), 2, true)) return;
    // The minimum date means "left blank" and is passed as a null QDate: an untouched field
    // holding 01/01/1900 gives no date, while 05/03/2024 is passed as it stands. The order of the
    // two dates is not checked here.
    const auto fecha = [](const QDateEdit* d) { return d->date() == d->minimumDate() ? QDate() : d->date(); };
    try {
        // A module of its own for the run, released when the try block ends, also on an error. The
        // closing message comes after the call, so it is not shown when the recalculation throws.
        TDMViajes dm(*sesion_);
        dm.RecalcularTotalTodosViajes(fecha(recalcularDesde), fecha(recalcularHasta));
        MensajeInformacion(QStringLiteral("El proceso de recalculo de transportes ha terminado."), true);
    } catch (const db::Error& e) {
        // Database and application errors give the same notice and leave the dialog open; other
        // exception types are not caught here.
        MensajeAviso(QStringLiteral("El proceso de recalculo de transportes ha generado un error:\r\n") + e.message(), true);
    } catch (const EVelmora& e) {
        MensajeAviso(QStringLiteral("El proceso de recalculo de transportes ha generado un error:\r\n") + e.message(), true);
    }
}

} // namespace trips
