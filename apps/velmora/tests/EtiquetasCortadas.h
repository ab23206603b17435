#pragma once
// The captions of a window a clerk does not read whole: a label, check box, radio button or
// group box title whose text is narrower than its box, or whose text lies past the left or right
// edge of what shows it (a scroll area's view, a frame, the work area).
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <functional>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>

#include "widgets/GridView.h"

namespace etiquetas_cortadas {

inline QString limpio(QString t)
{
    t.remove(u'&');
    return t.trimmed();
}

// The part of `w` seen in `ref`, clipped by every widget between them (null when hidden).
inline QRect visto(QWidget* w, QWidget* ref, const QRect& vista)
{
    QRect r(w->mapTo(ref, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != ref; p = p->parentWidget()) r &= QRect(p->mapTo(ref, QPoint(0, 0)), p->size());
    return r & vista;
}

// Where the text of a one-line caption stands in `ref`: its width from the font, its side from
// the alignment.
inline QRect textoEn(QWidget* w, QWidget* ref, int ancho, Qt::Alignment a, int izquierda)
{
    const QRect caja(w->mapTo(ref, QPoint(0, 0)), w->size());
    int x = caja.left() + izquierda;
    if (a & Qt::AlignRight) x = caja.right() + 1 - ancho;
    else if (a & Qt::AlignHCenter) x = caja.left() + (caja.width() - ancho) / 2;
    return QRect(x, caja.top(), ancho, caja.height());
}

// The captions of `ventana` not read whole within `vista`, a rectangle of `ref`.
inline QStringList cortadas(QWidget& ventana, QWidget* ref, const QRect& vista)
{
    QStringList r;
    auto mira = [&](QWidget* w, const QString& texto, int ancho, Qt::Alignment a, int izquierda, int sitio) {
        if (texto.isEmpty() || !w->isVisibleTo(&ventana) || w->width() <= 0) return;
        const QString nombre = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (sitio < ancho) {
            r << QStringLiteral("\"%1\" (%2) %3 px wide for a text of %4").arg(texto, nombre).arg(sitio).arg(ancho);
            return;
        }
        const QRect t = textoEn(w, ref, ancho, a, izquierda);
        const QRect v = visto(w, ref, vista);
        if (v.isEmpty()) return;   // wholly out of sight (scrolled away vertically, say)
        if (t.left() < v.left() || t.right() > v.right())
            r << QStringLiteral("\"%1\" (%2) cut: text at x %3..%4, shown %5..%6").arg(texto, nombre).arg(t.left()).arg(t.right()).arg(v.left()).arg(v.right());
    };
    for (QLabel* l : ventana.findChildren<QLabel*>()) {
        if (l->wordWrap() || l->textFormat() == Qt::RichText || !l->pixmap().isNull()) continue;
        const QString texto = limpio(l->text());
        if (texto.contains(u'\n') || texto.startsWith(u'<')) continue;
        const int margen = l->margin() + l->indent() * (l->indent() > 0);
        const QRect cr = l->contentsRect();
        const int ancho = l->fontMetrics().horizontalAdvance(texto);
        mira(l, texto, ancho, l->alignment(), cr.left() + margen, cr.width() - 2 * l->margin());
    }
    for (QAbstractButton* b : ventana.findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)) continue;
        const QString texto = limpio(b->text());
        QStyleOptionButton o;
        o.initFrom(b);
        const int indicador = b->style()->pixelMetric(QStyle::PM_IndicatorWidth, &o, b) +
                              b->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &o, b);
        const int ancho = b->fontMetrics().horizontalAdvance(texto);
        mira(b, texto, ancho, Qt::AlignLeft, indicador, b->width() - indicador);
    }
    for (QGroupBox* g : ventana.findChildren<QGroupBox*>()) {
        const QString texto = limpio(g->title());
        const int ancho = g->fontMetrics().horizontalAdvance(texto);
        mira(g, texto, ancho, Qt::AlignLeft, 8, g->width() - 8);
    }
    return r;
}

// The columns of the window's grids narrower than their caption or the values they show (up to
// the widest a column fits by itself), and the boxes whose text does not fit them.
inline QStringList columnasCortadas(QWidget& ventana, int maximo = widgets::GridView::kMaxFitWidth)
{
    QStringList r;
    for (QTableView* t : ventana.findChildren<QTableView*>()) {
        if (!t->isVisibleTo(&ventana) || !t->model()) continue;
        QHeaderView* h = t->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            if (t->isColumnHidden(c) || h->sectionSize(c) <= 0) continue;
            const int necesita = std::min(maximo, std::max(h->sectionSizeHint(c), static_cast<QAbstractItemView*>(t)->sizeHintForColumn(c)));
            if (h->sectionSize(c) + 1 < necesita)
                r << QStringLiteral("%1: column \"%2\" %3 px wide for %4")
                         .arg(t->objectName(), t->model()->headerData(c, Qt::Horizontal).toString())
                         .arg(h->sectionSize(c))
                         .arg(necesita);
        }
    }
    for (QLineEdit* e : ventana.findChildren<QLineEdit*>()) {
        if (!e->isVisibleTo(&ventana) || e->text().isEmpty() || e->echoMode() != QLineEdit::Normal) continue;
        if (qobject_cast<QAbstractSpinBox*>(e->parentWidget()) || qobject_cast<QComboBox*>(e->parentWidget())) continue;
        const int ancho = e->fontMetrics().horizontalAdvance(e->text());
        if (ancho > e->width() - 8) r << QStringLiteral("%1: \"%2\" in a box %3 px wide").arg(e->objectName(), e->text()).arg(e->width());
    }
    return r;
}

// The same for every page of the window's tab widgets, each page shown in turn.
inline QStringList cortadasEnCadaPagina(QWidget& ventana, QWidget* ref, const QRect& vista, const std::function<void()>& asienta)
{
    QStringList r = cortadas(ventana, ref, vista);
    for (QTabWidget* t : ventana.findChildren<QTabWidget*>()) {
        if (!t->isVisibleTo(&ventana)) continue;
        const int antes = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            if (i == antes || !t->isTabEnabled(i) || !t->isTabVisible(i)) continue;
            t->setCurrentIndex(i);
            asienta();
            for (const QString& c : cortadas(*t->widget(i), ref, vista))
                r << t->tabText(i).remove(u'&') + QStringLiteral(": ") + c;
        }
        t->setCurrentIndex(antes);
    }
    r.removeDuplicates();
    return r;
}

// Saves the window as shown under docs/screenshots/ (with VELMORA_UPDATE_SCREENSHOTS set) or in
// the temporary folder.
inline bool fotografia(QWidget& w, const QString& nombre)
{
    const QString fichero = nombre + QStringLiteral(".png");
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/") + fichero
                            : QDir::temp().filePath(fichero);
    QDir().mkpath(QFileInfo(out).absolutePath());
    return w.grab().toImage().save(out);
}

} // namespace etiquetas_cortadas
