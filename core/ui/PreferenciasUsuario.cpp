/*
 * Loads a user's stored preferences from the registry, writes back the few that are kept on
 * closing, and remembers where windows stood. Lee fills a TPreferenciasUsuario, whose colours
 * TEstilosPrincipal::AplicaPreferencias then copies into the grid styles. The two window functions
 * are a pair: both build the same key from the window's name and use the same value names, so a
 * change to one needs the matching change in the other. They open the registry themselves, while
 * Lee and Guarda work on the one the caller passes in.
 */
#include "core/ui/PreferenciasUsuario.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include "core/Configuracion.h"
#include "core/Registro.h"
#include "platform/Registry.h"

namespace {

QString Clave(const QString& seccion) { return KeyInicial + QLatin1Char('\\') + seccion; }

// A colour that is missing, or that toInt rejects, gives the default, so one bad value does not
// affect the rest of the load.
QColor LeeColor(const platform::Registry& r, const QString& seccion, const QString& nombre, const QColor& def)
{
    const auto v = r.value(Clave(seccion), nombre);
    if (!v) return def;
    bool ok = false;
    const int n = v->toInt(&ok);
    return ok ? ColorDeEntero(n) : def;
}

} // namespace

// The lowest byte is red, the reverse of the usual RRGGBB order. For example 10092543 is 0x99FFFF,
// which splits into red 255, green 255 and blue 153. Higher bits are masked off, so a negative
// number still gives a valid colour.
QColor ColorDeEntero(int valor)
{
    return QColor(valor & 0xff, (valor >> 8) & 0xff, (valor >> 16) & 0xff);
}

// The inverse of ColorDeEntero: red 255, green 153, blue 153 gives 255 + 39168 + 10027008 =
// 10066431. Alpha is not kept.
int EnteroDeColor(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

TPreferenciasUsuario TPreferenciasUsuario::Lee(const platform::Registry& r)
{
    // Each read below passes the field's own initial value as its fallback, so the defaults are
    // written once, in the struct.
    TPreferenciasUsuario p;
    // The two sections share value names such as ModoLineas and ColorFondoPendiente; only the
    // section tells the Fac fields from the FacRec ones.
    const QString facturacion = QStringLiteral("Facturacion"), ajenas = QStringLiteral("Facturas ajenas");
    p.ModoLineas = r.readString(Clave(facturacion), QStringLiteral("ModoLineas"), p.ModoLineas);
    p.EmpresaCodigo = r.readInteger(Clave(QStringLiteral("Empresas")), QStringLiteral("Codigo"), p.EmpresaCodigo);
    p.MenuBar = r.readBool(Clave(QStringLiteral("Ver")), QStringLiteral("MenuBar"), p.MenuBar);
    p.ViajesConObservacionesFondo = LeeColor(r, facturacion, QStringLiteral("ColorViajesConObservacionesFondo"), p.ViajesConObservacionesFondo);
    p.ViajesConObservacionesTexto = LeeColor(r, facturacion, QStringLiteral("ColorViajesConObservacionesTexto"), p.ViajesConObservacionesTexto);
    p.FacRecModoLineas = r.readString(Clave(ajenas), QStringLiteral("ModoLineas"), p.FacRecModoLineas);
    p.FacRecFondoPendiente = LeeColor(r, ajenas, QStringLiteral("ColorFondoPendiente"), p.FacRecFondoPendiente);
    p.FacRecTextoPendiente = LeeColor(r, ajenas, QStringLiteral("ColorTextoPendiente"), p.FacRecTextoPendiente);
    p.FacRecFondoPagada = LeeColor(r, ajenas, QStringLiteral("ColorFondoPagada"), p.FacRecFondoPagada);
    p.FacRecTextoPagada = LeeColor(r, ajenas, QStringLiteral("ColorTextoPagada"), p.FacRecTextoPagada);
    p.FacRecFondoCartera = LeeColor(r, ajenas, QStringLiteral("ColorFondoCartera"), p.FacRecFondoCartera);
    p.FacRecTextoCartera = LeeColor(r, ajenas, QStringLiteral("ColorTextoCartera"), p.FacRecTextoCartera);
    p.FacFondoPendiente = LeeColor(r, facturacion, QStringLiteral("ColorFondoPendiente"), p.FacFondoPendiente);
    p.FacTextoPendiente = LeeColor(r, facturacion, QStringLiteral("ColorTextoPendiente"), p.FacTextoPendiente);
    p.FacFondoPagada = LeeColor(r, facturacion, QStringLiteral("ColorFondoPagada"), p.FacFondoPagada);
    p.FacTextoPagada = LeeColor(r, facturacion, QStringLiteral("ColorTextoPagada"), p.FacTextoPagada);
    p.FacFondoCartera = LeeColor(r, facturacion, QStringLiteral("ColorFondoCartera"), p.FacFondoCartera);
    p.FacTextoCartera = LeeColor(r, facturacion, QStringLiteral("ColorTextoCartera"), p.FacTextoCartera);
    return p;
}

void TPreferenciasUsuario::Guarda(platform::Registry& r, int empresa, bool menuBar)
{
    // TfrmPrincipal::CodigoEmpresaCargada returns -1 when no company is loaded, and this test
    // relies on that.
    if (empresa < 0) return;
    r.writeInteger(Clave(QStringLiteral("Empresas")), QStringLiteral("Codigo"), empresa);
    r.writeBool(Clave(QStringLiteral("Ver")), QStringLiteral("MenuBar"), menuBar);
}

// The styles hold copies of the colours, so this has to run again whenever the preferences are
// reloaded.
void TEstilosPrincipal::AplicaPreferencias(const TPreferenciasUsuario& p)
{
    cxFacturarViajeConObservaciones.Fondo = p.ViajesConObservacionesFondo;
    cxFacturarViajeConObservaciones.Texto = p.ViajesConObservacionesTexto;
    cxstyleFacRecPendiente.Fondo = p.FacRecFondoPendiente;
    cxstyleFacRecPendiente.Texto = p.FacRecTextoPendiente;
    cxstyleFacRecPagada.Fondo = p.FacRecFondoPagada;
    cxstyleFacRecPagada.Texto = p.FacRecTextoPagada;
    // A braced pair replaces the whole style, so Negrita goes back to false here; the field
    // assignments above leave it as it was.
    cxstyleFacRecCartera = {p.FacRecFondoCartera, p.FacRecTextoCartera};
    cxstyleFacPendiente = {p.FacFondoPendiente, p.FacTextoPendiente};
    cxstyleFacPagada = {p.FacFondoPagada, p.FacTextoPagada};
    cxstyleFacCartera = {p.FacFondoCartera, p.FacTextoCartera};
}

void GuardaPosicionVentana(const QWidget* ventana, const QString& nombre)
{
    if (!ventana || nombre.isEmpty()) return;
    // Failures are logged and go no further, since this runs while windows are closing and a lost
    // position should not interrupt that.
    try {
        platform::Registry r(platform::Registry::Root::CurrentUser);
        if (!r.error().isEmpty()) {
            RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guarda la posición de la ventana: ") + r.error());
            return;
        }
        const Qt::WindowStates estado = ventana->windowState();
        // Maximised is tested first, so a window carrying both flags is stored as 2.
        const int e = estado & Qt::WindowMaximized ? 2 : estado & Qt::WindowMinimized ? 1 : 0;
        // The normal place, so a maximised window comes back to it when restored.
        // (a child has none of its own: its frame keeps the last one).
        const QVariant guardada = ventana->property(kGeometriaNormal);
        // A normal window gives its current geometry and a top-level one its normalGeometry. A
        // child gives the property that the main window's event filter keeps up to date, or its
        // current geometry if that was never set.
        const QRect g = e == 0                 ? ventana->geometry()
                        : ventana->isWindow() ? ventana->normalGeometry()
                        : guardada.isValid()  ? guardada.toRect()
                                              : ventana->geometry();
        const QString clave = Clave(nombre);
        r.writeInteger(clave, QStringLiteral("Left"), g.x());
        r.writeInteger(clave, QStringLiteral("Top"), g.y());
        r.writeInteger(clave, QStringLiteral("Width"), g.width());
        r.writeInteger(clave, QStringLiteral("Height"), g.height());
        r.writeInteger(clave, QStringLiteral("WindowState"), e);
    } catch (const std::exception& ex) {
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se guarda la posición de la ventana: ") + QString::fromUtf8(ex.what()));
    }
}

bool RestauraPosicionVentana(QWidget* ventana, const QString& nombre)
{
    if (!ventana || nombre.isEmpty()) return false;
    const platform::Registry r(platform::Registry::Root::CurrentUser);
    const QString clave = Clave(nombre);
    // Width stands for the whole record: without it nothing counts as stored, and false lets the
    // caller choose a size of its own.
    if (!r.error().isEmpty() || !r.valueExists(clave, QStringLiteral("Width"))) return false;
    QRect g(r.readInteger(clave, QStringLiteral("Left")), r.readInteger(clave, QStringLiteral("Top")),
            r.readInteger(clave, QStringLiteral("Width")), r.readInteger(clave, QStringLiteral("Height")));
    if (g.width() < 50 || g.height() < 50) return false;
    if (ventana->isWindow()) {
        // Kept on a screen that exists now.
        QRect area;
        for (const QScreen* s : QGuiApplication::screens())
            if (s->availableGeometry().intersects(g)) { area = s->availableGeometry(); break; }
        // No current screen touches the stored place, for instance Left 2000 when only a 1920-wide
        // screen remains, so the window moves to the primary screen's corner with its size
        // unchanged. A window that overlaps a screen even slightly is not moved.
        if (area.isNull() && QGuiApplication::primaryScreen()) {
            area = QGuiApplication::primaryScreen()->availableGeometry();
            g.moveTopLeft(area.topLeft());
        }
    } else if (ventana->parentWidget()) {
        // A child stays inside its parent's area.
        const QRect dentro = ventana->parentWidget()->rect();
        if (!dentro.isEmpty() && !dentro.intersects(g)) g.moveTopLeft(QPoint(0, 0));
    }
    // Set before the maximised state, so that restoring the window later has this place to return
    // to.
    ventana->setGeometry(g);
    const int e = r.readInteger(clave, QStringLiteral("WindowState"));
    // A stored 1 (minimised) is not applied: the window opens in its normal place.
    if (e == 2) ventana->setWindowState(ventana->windowState() | Qt::WindowMaximized);
    return true;
}
