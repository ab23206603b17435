#pragma once
// What the tests over the main program's windows share: the menu items of the list windows with
// the component each opens, the faults of a grid's shown cells as a clerk would read them, the
// "Aceptar" of a record window and the windows on screen.
#include <QApplication>
#include <QDialog>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <functional>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cmath>

#include "base/Currency.h"
#include "core/ui/Principal.h"
#include "db/RecordSet.h"
#include "widgets/EditWindow.h"
#include "widgets/ColumnFormat.h"
#include "widgets/GridView.h"
#include "widgets/ListWindow.h"

namespace ventanas_programa {

struct VentanaLista {
    const char* accion;      // the menu item
    const char* componente;  // the list window it opens
};

// The menu items of the list windows and the component each opens.
inline const VentanaLista listas[] = {
    {"MnuTipoGasto", "frmTipoGastoPrincipal"}, {"MnuPaises", "FrmPaisPrincipal"},
    {"MnuPoblaciones", "frmPoblacionesPrincipal"}, {"MnuTranspEstado", "frmTranspEstadoPrincipal"},
    {"MnuBancos", "frmBancosPrincipal"}, {"MnuFormasDePago", "frmFormasDePagoPrincipal"},
    {"MnuClientesGrupos", "frmClientesGruposPrincipal"}, {"MnuKilometrajes", "frmKilometrajePrincipal"},
    {"MnuEmpCargaDescarga", "frmEmpCargaDescargaPrincipal"}, {"MnuClientes", "frmClientePrincipal"},
    {"MnuTransportistas", "frmTransportistasPrincipal"}, {"MnuLogistica", "frmLogisticaPrincipal"},
    {"MnuLogisticaAlbaranesEntrada", "frmLogisticaAlbaranesEntradaPrincipal"},
    {"MnuLogisticaAlbaranesSalida", "frmLogisticaAlbaranesSalidaPrincipal"},
    {"MnuLogisticaBultosEnStock", "frmLogisticaBultosEnStock"}, {"MnuConductores", "frmConductoresPrincipal"},
    {"MnuVehiculos", "frmVehiculosPrincipal"}, {"MnuAgenda", "frmAgendaPrincipal"},
    {"MnuGrupajes", "frmGrupajesPrincipal"}, {"MnuMedioPago", "FrmMedioPagoPrincipal"},
    {"MnuCobros", "FrmCobPrincipal"}, {"MnuCartera", "FrmCarteraPrincipal"}, {"MnuRemesas", "FrmRemPrincipal"},
    {"MnuCheques", "frmChequesPrincipal"}, {"MnuServicios", "frmServiciosPrincipal"},
    {"MnuSuscripciones", "frmSuscripcionesPrincipal"}, {"MnuSuscripcionesGestion", "frmSuscripcionesGestion"},
    {"MnuFacturasAjenas", "frmFacturasAjenasPrincipal"}, {"MnuEstadoFact", "frmEstadoFact"},
    {"MnuTransitarios", "frmTransitarioPrincipal"}, {"MnuDuas", "frmDuasPrincipal"},
    {"MnuExportadores", "frmExportadoresPrincipal"}, {"MnuProveedores", "FrmProveedorPrincipal"},
    {"MnuAcreedores", "FrmAcreedorPrincipal"}, {"MnuPresupuestos", "frmPresupuestosPrincipal"},
    {"MnuAlbaranes", "frmAlbaranesPrincipal"}, {"MnuFamilias", "frmFamiliasPrincipal"},
    {"MnuArticulos", "frmArticulosPrincipal"}, {"MnuAlmacenes", "frmAlmacenesPrincipal"},
    {"MnuRepostajes", "FrmRepostajesPrincipal"}, {"MnuAlbEntrada", "frmAlbEntradaPrincipal"},
    {"MnuReparaciones", "frmReparacionesPrincipal"}, {"MnuViajes", "frmViajesPrincipal"},
    {"MnuRutas", "frmRutaPrincipal"}, {"MnuFacturas", "frmFacturasPrincipal"},
    {"MnuEDIEntradas", "frmEDIClientePrincipal"}, {"MnuEDISalidas", "frmEDISalidasPrincipal"},
};

inline bool nulo(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// What is wrong with a shown cell; empty when a clerk reads it as it should be.
inline QString defecto(const QVariant& valor, const QString& texto, int decimalesEmpresa, int tamano)
{
    if (nulo(valor) || texto.isEmpty()) return {};
    const bool numero = valor.metaType() == QMetaType::fromType<Currency>() || valor.typeId() == QMetaType::Double;
    if (numero && (texto.front().isDigit() || texto.front() == u'-')) {
        const auto leido = Currency::parseDisplay(texto.toStdString());
        if (!leido) return QStringLiteral("not in the es_ES form");
        const double exacto = valor.metaType() == QMetaType::fromType<Currency>() ? valor.value<Currency>().toDouble() : valor.toDouble();
        const int coma = texto.indexOf(u',');
        const int decimales = coma < 0 ? 0 : int(texto.size()) - coma - 1;
        if (std::abs(leido->toDouble() - exacto) > 0.5 * std::pow(10.0, -decimales) + 1e-9) return QStringLiteral("another value");
        if (decimales > decimalesEmpresa && texto.endsWith(u'0')) return QStringLiteral("padding zeros");
    }
    const bool fecha = valor.typeId() == QMetaType::QDate || valor.typeId() == QMetaType::QDateTime || valor.typeId() == QMetaType::QTime;
    static const QRegularExpression segundos(QStringLiteral("\\d:\\d\\d:\\d\\d|\\.\\d\\d\\d"));
    if (fecha && texto.contains(segundos)) return QStringLiteral("seconds shown");
    if (valor.typeId() == QMetaType::QString && tamano == 1 && (texto == QLatin1String("T") || texto == QLatin1String("F")))
        return QStringLiteral("a tick as a letter");
    return {};
}

// The faults of every visible cell of the grid's first rows, as "column: text (fault)".
inline QStringList defectos(widgets::GridView& g, int decimalesEmpresa)
{
    QStringList out;
    db::RecordSet* rs = g.records();
    if (!rs || !rs->isOpen()) return out;
    for (int c = 0; c < rs->fieldCount(); ++c) {
        if (g.isColumnHidden(c) || g.columnWidth(c) <= 0) continue;
        const db::FieldDef& def = rs->fieldDef(c);
        const QString titulo = g.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // A caption of its own; short acronyms ("IVA", "NIF") are their own caption.
        if (titulo.trimmed().isEmpty() || (titulo == def.name && titulo.size() > 4))
            out << QStringLiteral("%1: caption is the column name").arg(def.name);
        const bool tick = widgets::isTick(widgets::declaredColumnKind(def.name));
        for (int fila = 0; fila < std::min(g.shownRowCount(), 40); ++fila) {
            if (tick && !g.shownText(fila, def.name).isEmpty()) {
                out << QStringLiteral("%1: \"%2\" (a tick as text)").arg(def.name, g.shownText(fila, def.name));
                break;
            }
            const QString d = defecto(g.cellValue(fila, def.name), g.shownText(fila, def.name), decimalesEmpresa, def.size);
            if (d.isEmpty()) continue;
            out << QStringLiteral("%1: \"%2\" (%3)").arg(def.name, g.shownText(fila, def.name), d);
            break;
        }
    }
    return out;
}

// The "Aceptar" button of a record window: the kit's, or a push button of that caption that
// belongs to the window itself (not to a child's panel) when the window is not on the kit.
inline QPushButton* botonAceptar(QWidget* w)
{
    if (auto* e = qobject_cast<widgets::EditWindow*>(w)) return e->aceptar;
    QPushButton* r = nullptr;
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (b->text().remove(u'&') != QLatin1String("Aceptar") || !b->isVisibleTo(w)) continue;
        if (b->parentWidget() == w) return b;
        if (!r) r = b;
    }
    return r;
}

// While alive, "Aceptar" is pressed in every modal record window that comes up (a few times at
// most, then the window is closed, so that a save refused does not hold the test).
class AceptaModales {
public:
    // `antes` runs once in each modal record window before its first "Aceptar".
    explicit AceptaModales(std::function<void(QDialog&)> antes = {})
    {
        timer_.setInterval(30);
        QObject::connect(&timer_, &QTimer::timeout, [this, antes] {
            auto* e = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QPushButton* b = e ? botonAceptar(e) : nullptr;
            if (!b) return;
            if (++pulsados_[e] > 3) { e->done(QDialog::Rejected); fallidas << e->objectName(); return; }
            if (pulsados_[e] == 1 && antes) antes(*e);
            ++aceptadas;
            b->click();
        });
        timer_.start();
    }
    int aceptadas = 0;
    QStringList fallidas;

private:
    QTimer timer_;
    QHash<QObject*, int> pulsados_;
};

// The record windows on screen: the work area's and the top-level ones.
inline QSet<QWidget*> ventanasAbiertas(TfrmPrincipal& p)
{
    QSet<QWidget*> r;
    for (QMdiSubWindow* s : p.AreaTrabajo->subWindowList())
        if (s->widget()) r << s->widget();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &p) r << w;
    return r;
}



// Opens the list of the menu item, focused on its first row on its first shown column; null when
// the item opens no list.
inline widgets::ListWindow* abreLista(TfrmPrincipal& p, const char* accion, const char* componente)
{
    QAction* a = p.Accion(QString::fromLatin1(accion));
    if (!a) return nullptr;
    a->trigger();
    auto* l = qobject_cast<widgets::ListWindow*>(p.DevuelveChild(QString::fromLatin1(componente)));
    QApplication::processEvents();
    if (l && l->grid()->model()->rowCount() > 0) {
        int columna = 0;
        while (columna + 1 < l->grid()->model()->columnCount() && l->grid()->isColumnHidden(columna)) ++columna;
        l->grid()->setCurrentIndex(l->grid()->model()->index(0, columna));
        l->updateActions();
    }
    return l;
}

// Opens the focused record of the list with "Modificar", runs `dentro` in its window (a modal one
// as well) and presses "Aceptar"; the window's name, empty when none opened. What goes wrong is
// added to `fallos`, with what the program told (`dicho`).
inline QString abreYAcepta(TfrmPrincipal& p, widgets::ListWindow& lista, const std::function<void(QWidget&)>& dentro,
                           QStringList& fallos, const std::function<QString()>& dicho)
{
    const QSet<QWidget*> antes = ventanasAbiertas(p);
    QString nombre;
    AceptaModales acepta([&](QDialog& e) {
        nombre = e.objectName();
        dentro(e);
    });
    lista.modificar->trigger();
    QApplication::processEvents();
    QPointer<QWidget> w;
    for (QWidget* e : ventanasAbiertas(p))
        if (!antes.contains(e) && botonAceptar(e)) w = e;
    if (w) {
        nombre = w->objectName();
        dentro(*w);
        if (w) botonAceptar(w)->click();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (w && w->isVisible()) fallos << QStringLiteral("%1: the window stays open: %2").arg(nombre, dicho());
    }
    if (!acepta.fallidas.isEmpty()) fallos << QStringLiteral("%1: not saved: %2").arg(acepta.fallidas.join(u' '), dicho());
    return nombre;
}

} // namespace ventanas_programa
