/*
 * Lets the user choose how invoice lines are edited and the text and background colours of three
 * payment states. One dialog class serves issued and received invoices; the kind picks the titles,
 * the registry section and the main-window fields read and written. The lists are filled from
 * copies of the current values, and Acepta saves to the registry first and updates the main window
 * second. The issued kind, given a session, can also launch two recalculations of a year's
 * invoices, which run at once and do not wait for Acepta.
 */
#include "sales/ui/FacturasConfiguracion.h"

#include <QColorDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <QApplication>

#include "base/Excepciones.h"
#include "base/Reloj.h"
#include "core/Configuracion.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/IDialogs.h"
#include "sales/DModFacturas.h"
#include "core/Mensajes.h"
#include "core/ui/PreferenciasUsuario.h"
#include "core/ui/Principal.h"
#include "platform/Registry.h"
#include "widgets/WindowRegistry.h"

namespace sales {

namespace {

// Both label and marker: the entry is recognised by this text and not by its index, which moves
// each time a colour is added before it.
const QString kPersonalizar = QStringLiteral("Personalizar...");

QIcon muestra(const QColor& c)
{
    // A plain 16 by 12 block of the colour, shown beside its name in the list.
    QPixmap p(16, 12);
    p.fill(c);
    return QIcon(p);
}

} // namespace

// ---------------------------------------------------------------- colour list

TComboColor::TComboColor(QWidget* parent) : QComboBox(parent)
{
    const struct {
        Qt::GlobalColor c;
        const char* nombre;
    } estandar[] = {{Qt::black, "Negro"},     {Qt::darkRed, "Granate"},    {Qt::darkGreen, "Verde"},  {Qt::darkYellow, "Oliva"},
                    {Qt::darkBlue, "Azul marino"}, {Qt::darkMagenta, "Púrpura"}, {Qt::darkCyan, "Verde azulado"},
                    {Qt::gray, "Gris"},       {Qt::lightGray, "Plata"},    {Qt::red, "Rojo"},         {Qt::green, "Lima"},
                    {Qt::yellow, "Amarillo"}, {Qt::blue, "Azul"},          {Qt::magenta, "Fucsia"},   {Qt::cyan, "Aguamarina"},
                    {Qt::white, "Blanco"}};
    // The sixteen colours go in before the custom entry exists, so they take indexes 0 to 15 and
    // the custom entry lands at 16. Black comes first and becomes current, which agrees with
    // anterior_ starting at 0.
    for (const auto& e : estandar) anade(QColor(e.c), QString::fromUtf8(e.nombre));
    addItem(kPersonalizar);
    eligeColor = [this](const QColor& actual) { return QColorDialog::getColor(actual, this); };
    // activated fires on the user's choice and not on setCurrentIndex, so the handler can move the
    // selection without calling itself again.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (itemText(i) != kPersonalizar) {
            anterior_ = i;
            return;
        }
        // The custom entry is current by now and carries no colour, so the dialog opens on the
        // last real choice. Cancelling it returns an invalid colour and the selection goes back to
        // that choice.
        const QColor elegido = eligeColor(itemData(anterior_).value<QColor>());
        if (elegido.isValid())
            setColor(elegido);
        else
            setCurrentIndex(anterior_);
    });
}

// Inserts just before the custom entry, or appends while the constructor has not added it yet.
// Colours already listed keep their indexes, so anterior_ stays right.
void TComboColor::anade(const QColor& c, const QString& nombre)
{
    const int fin = findText(kPersonalizar);
    if (fin < 0)
        addItem(muestra(c), nombre, c);
    else
        insertItem(fin, muestra(c), nombre, c);
}

QColor TComboColor::color() const { return currentData().value<QColor>(); }

void TComboColor::setColor(const QColor& c)
{
    // QColor equality also compares alpha and colour model. Rebuilding from rgb() drops both, so a
    // colour that looks the same is not listed twice.
    const QColor rgb = QColor(c.rgb());
    int i = -1;
    // The custom entry has no data and reads as an invalid colour, so it cannot match.
    for (int n = 0; n < count(); ++n)
        if (itemData(n).value<QColor>() == rgb) i = n;
    if (i < 0) {
        // The label is the hex name, such as #FF8000 for 255, 128, 0. The first colour added takes
        // index 16 and pushes the custom entry to 17, hence the minus one below.
        anade(rgb, rgb.name().toUpper());
        i = findText(kPersonalizar) - 1;
    }
    setCurrentIndex(i);
    // Must be kept in step here, since setCurrentIndex does not trigger the handler; a cancelled
    // colour dialog would otherwise return to an older colour.
    anterior_ = i;
}

// ---------------------------------------------------------------- dialog

QString TfrmFacturasConfiguracion::Seccion(TTipoConfiguracionFacturas tipo)
{
    // Part of the registry path Acepta writes to; renaming one leaves the values already saved
    // under the old section.
    return tipo == TTipoConfiguracionFacturas::Emitidas ? QStringLiteral("Facturacion") : QStringLiteral("Facturas ajenas");
}

TfrmFacturasConfiguracion::TfrmFacturasConfiguracion(TTipoConfiguracionFacturas tipo, QWidget* parent, TContextoSesion* sesion)
    : QDialog(parent), modoLineas(new QComboBox(this)), textoPagada(new TComboColor(this)), fondoPagada(new TComboColor(this)),
      textoPendiente(new TComboColor(this)), fondoPendiente(new TComboColor(this)), textoCartera(new TComboColor(this)),
      fondoCartera(new TComboColor(this)), aceptar(new QPushButton(QStringLiteral("&Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("&Cancelar"), this)), tipo_(tipo), sesion_(sesion)
{
    const bool emitidas = tipo == TTipoConfiguracionFacturas::Emitidas;
    // The same names the openers are registered under at the end.
    setObjectName(emitidas ? QStringLiteral("FrmFacturasConfiguracion") : QStringLiteral("FrmFacRecConfiguracion"));
    setWindowTitle(emitidas ? QStringLiteral("Configuración de facturas") : QStringLiteral("Configuración de facturas recibidas"));
    // These texts are also the stored values: Acepta writes the selected one and findText looks
    // for the saved one.
    modoLineas->addItems({QStringLiteral("Ventana"), QStringLiteral("Rejilla")});

    // Current values: the main window's, else the stored preferences.
    TPreferenciasUsuario p;
    // Declared outside the branches because the style references taken further down point into it.
    TEstilosPrincipal estilos;
    QString modo;
    if (const TfrmPrincipal* principal = FrmPrincipal()) {
        estilos = principal->Estilos;
        modo = emitidas ? principal->ModoLineas : principal->FacRecModoLineas;
    } else {
        const platform::Registry r(platform::Registry::Root::CurrentUser);
        p = TPreferenciasUsuario::Lee(r);
        estilos.AplicaPreferencias(p);
        modo = emitidas ? p.ModoLineas : p.FacRecModoLineas;
    }
    // A mode matching neither text gives -1 and nothing selected; Acepta then stores an empty mode
    // unless the user picks one.
    modoLineas->setCurrentIndex(modoLineas->findText(modo));
    const TEstiloCelda& pagada = emitidas ? estilos.cxstyleFacPagada : estilos.cxstyleFacRecPagada;
    const TEstiloCelda& pendiente = emitidas ? estilos.cxstyleFacPendiente : estilos.cxstyleFacRecPendiente;
    const TEstiloCelda& cartera = emitidas ? estilos.cxstyleFacCartera : estilos.cxstyleFacRecCartera;
    // An unset colour falls back to the given default. Accepting saves that default as a real
    // colour, because Acepta reads what the lists show.
    const auto pon = [](TComboColor* c, const QColor& v, const QColor& defecto) { c->setColor(v.isValid() ? v : defecto); };
    pon(textoPagada, pagada.Texto, Qt::black);
    pon(fondoPagada, pagada.Fondo, Qt::white);
    pon(textoPendiente, pendiente.Texto, Qt::black);
    pon(fondoPendiente, pendiente.Fondo, Qt::white);
    pon(textoCartera, cartera.Texto, Qt::black);
    pon(fondoCartera, cartera.Fondo, Qt::white);

    auto* v = new QVBoxLayout(this);
    auto* modoFila = new QFormLayout;
    modoFila->addRow(QStringLiteral("Trabajar con las lineas mediante"), modoLineas);
    v->addLayout(modoFila);
    const auto grupo = [&](const QString& titulo, TComboColor* texto, TComboColor* fondo) {
        auto* g = new QGroupBox(titulo, this);
        auto* f = new QFormLayout(g);
        f->addRow(QStringLiteral("Color del texto:"), texto);
        f->addRow(QStringLiteral("Color de fondo:"), fondo);
        v->addWidget(g);
    };
    grupo(QStringLiteral("Factura pagada"), textoPagada, fondoPagada);
    grupo(QStringLiteral("Factura pendiente"), textoPendiente, fondoPendiente);
    grupo(QStringLiteral("Factura con pago en cartera"), textoCartera, fondoCartera);
    // Otherwise both button pointers stay null, so check them before use.
    if (emitidas && sesion_) {
        auto* g = new QGroupBox(QStringLiteral("Recálculo"), this);
        auto* h = new QHBoxLayout(g);
        recalcularFacturas = new QPushButton(QStringLiteral("Recalcular facturas"), g);
        recalcularTitular = new QPushButton(QStringLiteral("Recalcular titular de facturas"), g);
        recalcularFacturas->setObjectName(QStringLiteral("btnRecalcularFacturas"));
        recalcularTitular->setObjectName(QStringLiteral("btnRecalcularTitular"));
        // Without this, Enter with the focus on one of these buttons would start a recalculation
        // instead of accepting.
        recalcularFacturas->setAutoDefault(false);
        recalcularTitular->setAutoDefault(false);
        h->addWidget(recalcularFacturas);
        h->addWidget(recalcularTitular);
        v->addWidget(g);
        connect(recalcularFacturas, &QPushButton::clicked, this, [this] { Recalcula(false); });
        connect(recalcularTitular, &QPushButton::clicked, this, [this] { Recalcula(true); });
    }
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    v->addLayout(botones);
    aceptar->setDefault(true);
    connect(aceptar, &QPushButton::clicked, this, [this] { Acepta(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmFacturasConfiguracion::Acepta()
{
    const bool emitidas = tipo_ == TTipoConfiguracionFacturas::Emitidas;
    const QString clave = KeyInicial + QLatin1Char('\\') + Seccion(tipo_);
    const QString modo = modoLineas->currentIndex() < 0 ? QString() : modoLineas->currentText();
    try {
        // If a write throws, the error is shown, the dialog stays open and the main window keeps
        // its current values.
        platform::Registry r(platform::Registry::Root::CurrentUser);
        r.writeString(clave, QStringLiteral("ModoLineas"), modo);
        const struct {
            const char* nombre;
            TComboColor* combo;
        } colores[] = {{"ColorFondoPendiente", fondoPendiente}, {"ColorTextoPendiente", textoPendiente}, {"ColorFondoPagada", fondoPagada},
                       {"ColorTextoPagada", textoPagada},       {"ColorFondoCartera", fondoCartera},     {"ColorTextoCartera", textoCartera}};
        for (const auto& c : colores)
            r.writeString(clave, QString::fromLatin1(c.nombre), QString::number(EnteroDeColor(c.combo->color())));
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se ha podido guardar la configuración:\r\n") + QString::fromUtf8(e.what()), true);
        return;
    }
    if (TfrmPrincipal* principal = FrmPrincipal()) {
        TEstilosPrincipal& e = principal->Estilos;
        if (emitidas) {
            principal->ModoLineas = modo;
            // Background goes first, then text. Both are colours, so a swap would still compile.
            e.cxstyleFacPendiente = {fondoPendiente->color(), textoPendiente->color()};
            e.cxstyleFacPagada = {fondoPagada->color(), textoPagada->color()};
            e.cxstyleFacCartera = {fondoCartera->color(), textoCartera->color()};
        } else {
            principal->FacRecModoLineas = modo;
            e.cxstyleFacRecPendiente = {fondoPendiente->color(), textoPendiente->color()};
            e.cxstyleFacRecPagada = {fondoPagada->color(), textoPagada->color()};
            e.cxstyleFacRecCartera = {fondoCartera->color(), textoCartera->color()};
        }
    }
    accept();
}

void TfrmFacturasConfiguracion::Recalcula(bool titular)
{
    if (!sesion_) return;
    const QString titulo = titular ? QStringLiteral("Recalcular titular de facturas") : QStringLiteral("Recalcular facturas");
    QString ano = QString::number(reloj::hoy().year());
    if (!Dialogos().inputText(titulo, QStringLiteral("Año:"), ano)) return;
    ano = ano.trimmed();
    const QString pregunta = titular
        ? QStringLiteral("¿Desea volver a tomar los datos del cliente en todas las facturas del año %1?").arg(ano)
        : QStringLiteral("¿Desea recalcular los totales de todas las facturas del año %1?").arg(ano);
    if (!MensajePregunta(pregunta, 2, true)) return;
    // Override cursors stack, so each path must restore exactly once. The error path does so
    // before its message and returns; success and EAbort, which shows nothing, reach the last
    // line.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TDMFacturas dm(*sesion_);
        if (titular) dm.RecalcularDatosTitularFacturas(ano);
        else dm.RecalcularTotalTodasFacturas(ano);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        MensajeError(QStringLiteral("Ha ocurrido un error recalculando las facturas:\r\n") + TextoErrorUsuario(e), true);
        return;
    }
    QApplication::restoreOverrideCursor();
}

void InstalaVentanasConfiguracionFacturas()
{
    for (TTipoConfiguracionFacturas tipo : {TTipoConfiguracionFacturas::Emitidas, TTipoConfiguracionFacturas::Recibidas}) {
        const QString nombre = tipo == TTipoConfiguracionFacturas::Emitidas ? QStringLiteral("FrmFacturasConfiguracion")
                                                                           : QStringLiteral("FrmFacRecConfiguracion");
        // The kind is captured by value because the loop variable is gone when the opener runs.
        widgets::registerOpener(nombre, [tipo]() -> QWidget* {
            // Looked up at each opening, not at registration. With no main module the session is
            // null and the recalculation buttons are left out.
            TDMPrincipal* dm = DMPrincipal();
            TfrmFacturasConfiguracion d(tipo, FrmPrincipal(), dm ? &dm->Contexto() : nullptr);
            d.exec();
            // The dialog is modal and local, already closed here, so there is no window to hand
            // back.
            return nullptr;
        });
    }
}

} // namespace sales
