/*
 * Places windows and freezes repainting of the main window's work area. CentraFormulario gathers
 * the reference point and the screens' usable areas, and RectanguloCentrado does the pure geometry
 * on them, so the placement can be worked out without a real screen.
 */
#include "core/ui/UtilidadesVentanas.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

void BloqueaRedibujoMDI()
{
    if (TfrmPrincipal* p = FrmPrincipal()) p->AreaTrabajo->setUpdatesEnabled(false);
}

// Locks are not counted: one call here re-enables painting however many times it was blocked.
void DesbloqueaRedibujoMDI()
{
    if (TfrmPrincipal* p = FrmPrincipal()) {
        p->AreaTrabajo->setUpdatesEnabled(true);
        p->AreaTrabajo->update();
    }
}

QRect RectanguloCentrado(const QRect& form, const QPoint& centro, const QList<QRect>& areas, const QRect& principal)
{
    QRect r(centro.x() - form.width() / 2, centro.y() - form.height() / 2, form.width(), form.height());
    QRect area;
    for (const QRect& a : areas)
        if (a.contains(centro)) { area = a; break; }
    // The centre can lie in no area, for example over a panel, since availableGeometry leaves
    // panels out.
    if (area.isNull())
        for (const QRect& a : areas)
            if (a.contains(r.center())) { area = a; break; }
    if (area.isNull()) area = principal;
    if (area.isNull()) return r;
    // Shrinking comes first, so that the shifts below can fit both edges.
    r.setWidth(std::min(r.width(), area.width()));
    r.setHeight(std::min(r.height(), area.height()));
    // QRect::right() is left + width - 1, hence the + 1: width 400 in an area ending at 1919 moves
    // to left 1520.
    if (r.right() > area.right()) r.moveLeft(area.right() - r.width() + 1);
    if (r.left() < area.left()) r.moveLeft(area.left());
    if (r.bottom() > area.bottom()) r.moveTop(area.bottom() - r.height() + 1);
    if (r.top() < area.top()) r.moveTop(area.top());
    return r;
}

void CentraFormulario(QWidget* form, QWidget* referencia)
{
    if (!form) return;
    if (!referencia) referencia = FrmPrincipal();
    QPoint centro;
    // A form cannot be centred on itself, so the main window goes to the primary screen's centre.
    if (referencia && referencia != form)
        centro = referencia->mapToGlobal(referencia->rect().center());
    else if (QScreen* s = QGuiApplication::primaryScreen())
        centro = s->geometry().center();
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens()) areas.append(s->availableGeometry());
    const QRect principal = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    form->setGeometry(RectanguloCentrado(QRect(QPoint(0, 0), form->size()), centro, areas, principal));
}
