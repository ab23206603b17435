/*
 * Turns a list of field specs into a window's form: build() takes the specs in order, formOf()
 * finds or creates the tab page and group box for each, and make() creates the editor and binds it
 * to its field. Read-only displays are not bound; they are kept in a separate list that refresh()
 * fills from the record set whenever a field changes. The editor and label maps are keyed by the
 * field name in upper case, so the later show, hide and enable calls find a field whatever its
 * case, and ignore one they do not know.
 */
#include "widgets/FieldTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "db/RecordSet.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"

namespace widgets {

FieldTable::FieldTable(FieldBinder& binder, db::RecordSet* records) : binder_(binder), records_(records) {}

// The object the record's signals are tied to: the binder, which lives as long as the window.
QObject* FieldTable::padreDe(const QList<FieldSpec>&) { return &binder_; }

// Pages and groups come into being with the first spec that names them, so spec order sets tab
// order and row order. Without `tabs`, the rows go straight into `form`.
QFormLayout* FieldTable::formOf(const FieldSpec& s, QTabWidget* tabs, QFormLayout* form)
{
    QWidget* pagina = nullptr;
    if (tabs) {
        // A spec without a page joins the first tab: if that is "General", its row lands there.
        // Only when there are no tabs yet is a page with an empty title made.
        const QString titulo = s.page.isEmpty() && tabs->count() > 0 ? tabs->tabText(0) : s.page;
        pagina = pages_.value(titulo);
        if (!pagina) {
            pagina = new QWidget;
            pagina->setObjectName(QStringLiteral("pagina") + QString(titulo).remove(QLatin1Char(' ')));
            auto* v = new QVBoxLayout(pagina);
            auto* f = new QFormLayout;
            v->addLayout(f);
            forms_.insert(pagina, f);
            tabs->addTab(pagina, titulo);
            pages_.insert(titulo, pagina);
        }
    }
    QFormLayout* destino = pagina ? forms_.value(pagina) : form;
    if (s.group.isEmpty()) return destino;
    // The page is part of the key, so groups of the same title on two pages stay separate boxes.
    const QString clave = s.page + QLatin1Char('/') + s.group;
    QWidget* grupo = groups_.value(clave);
    if (!grupo) {
        auto* g = new QGroupBox(s.group);
        auto* f = new QFormLayout(g);
        forms_.insert(g, f);
        destino->addRow(g);
        groups_.insert(clave, g);
        groups_.insert(s.group, g);
        grupo = g;
    }
    return forms_.value(grupo);
}

// The meaning of `size` depends on the kind: longest text for Text, minimum decimals for Money,
// exact decimals for Shown, maximum height in pixels for Memo (60 when not positive).
QWidget* FieldTable::make(const FieldSpec& s, QWidget* parent)
{
    switch (s.kind) {
    case FieldKind::Text: {
        auto* e = new QLineEdit(parent);
        if (s.size > 0) e->setMaxLength(s.size);
        binder_.bind(e, s.field);
        return e;
    }
    case FieldKind::Money: {
        auto* e = new QLineEdit(parent);
        e->setAlignment(Qt::AlignRight);
        binder_.bindMoney(e, s.field, s.size);
        return e;
    }
    case FieldKind::Shown:
    case FieldKind::ShownText: {
        // Shown, never bound: it follows the record and writes nothing.
        auto* e = new QLineEdit(parent);
        if (s.kind == FieldKind::Shown) e->setAlignment(Qt::AlignRight);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        // Minus one marks a field shown as plain text; refresh() tests for it before formatting a
        // number.
        shown_.push_back({e, s.field, s.kind == FieldKind::Shown ? s.size : -1});
        return e;
    }
    case FieldKind::Memo: {
        auto* e = new QPlainTextEdit(parent);
        e->setMaximumHeight(s.size > 0 ? s.size : 60);
        binder_.bind(e, s.field);
        return e;
    }
    case FieldKind::Check: {
        auto* e = new QCheckBox(s.caption, parent);
        binder_.bind(e, s.field, 1, 0);
        return e;
    }
    case FieldKind::DateTime: {
        auto* e = new QDateTimeEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
        binder_.bind(e, s.field);
        return e;
    }
    case FieldKind::Date: {
        if (auto* propia = qobject_cast<QDateEdit*>(s.widget)) {
            binder_.bind(propia, s.field);
            return propia;
        }
        auto* e = new DateBox(parent);
        binder_.bind(e, s.field);
        return e;
    }
    case FieldKind::Items: {
        auto* e = new QComboBox(parent);
        for (const QString& item : s.items) {
            // Split at the first equals sign: "Contado=C" shows Contado and stores C, while
            // "A=B=C" shows A and stores "B=C". Without a sign the text is also the stored value.
            const int igual = item.indexOf(QLatin1Char('='));
            if (igual < 0) e->addItem(item, item);
            else e->addItem(item.left(igual), item.mid(igual + 1));
        }
        binder_.bind(e, s.field);
        binder_.clearOnDelete(e);
        return e;
    }
    case FieldKind::Lookup: {
        auto* e = new QComboBox(parent);
        if (s.lookup && s.lookup->isOpen()) {
            // All rows must be fetched before rowCount() is used as the limit. They are copied
            // into the combo, so rows added to the lookup afterwards do not appear in it.
            s.lookup->fetchAll();
            const int k = s.lookup->fieldIndex(s.key), t = s.lookup->fieldIndex(s.text);
            for (int i = 0; i < s.lookup->rowCount(); ++i) e->addItem(s.lookup->valueAt(i, t).toString(), s.lookup->valueAt(i, k));
        }
        binder_.bind(e, s.field);
        binder_.clearOnDelete(e);
        return e;
    }
    case FieldKind::Widget:
        // The window's own widget is only placed in the form; binding it is left to the window. A
        // null one makes build() skip the spec.
        return s.widget;
    }
    return nullptr;
}

void FieldTable::build(const QList<FieldSpec>& specs, QTabWidget* tabs, QFormLayout* form)
{
    for (const FieldSpec& s : specs) {
        QFormLayout* f = formOf(s, tabs, form);
        QWidget* padre = f->parentWidget();
        QWidget* e = make(s, padre);
        if (!e) continue;
        const QString clave = s.field.toUpper();
        if (!s.name.isEmpty()) e->setObjectName(s.name);
        else if (e->objectName().isEmpty()) e->setObjectName(s.field);
        // The box carries its own caption, so no label is recorded for it and setVisible() finds
        // only the editor.
        if (s.kind == FieldKind::Check) {
            f->addRow(QString(), e);
        } else {
            auto* etiqueta = new QLabel(s.caption, padre);
            etiqueta->setBuddy(e);
            f->addRow(etiqueta, e);
            labels_.insert(clave, etiqueta);
        }
        editors_.insert(clave, e);
        captions_.insert(clave, s.caption);
        order_ << s.field;
    }
    // Connected once even if build() runs again, and only when there is something to show. The
    // lambda uses this table, which must therefore live as long as the connection.
    if (records_ && !shown_.empty() && !watching_) {
        watching_ = true;
        QObject::connect(records_, &db::RecordSet::fieldChanged, padreDe(specs), [this] { refresh(); });
    }
    refresh();
}

void FieldTable::refresh()
{
    const bool fila = records_ && records_->isOpen() && !records_->isEmpty();
    for (const Shown& m : shown_) {
        if (!m.editor) continue;
        if (!fila || records_->fieldIndex(m.field) < 0) {
            m.editor->clear();
            continue;
        }
        const QVariant v = records_->value(m.field);
        // Minimum and maximum decimals are equal, so the number is shown with a fixed count: with
        // 2, 1234.5 reads "1.234,50".
        m.editor->setText(m.decimals < 0 ? v.toString() : FieldBinder::numberText(v, m.decimals, m.decimals));
    }
}

void FieldTable::setVisible(const QString& field, bool visible)
{
    const QString clave = field.toUpper();
    if (QWidget* e = editors_.value(clave)) e->setVisible(visible);
    if (QWidget* l = labels_.value(clave)) l->setVisible(visible);
}

void FieldTable::setEnabled(const QString& field, bool enabled)
{
    if (QWidget* e = editors_.value(field.toUpper())) e->setEnabled(enabled);
}

bool FieldTable::isShown(const QString& field) const
{
    const QWidget* e = editors_.value(field.toUpper());
    // isHidden() rather than isVisible(), so an editor on a tab that is not in front still counts
    // as shown.
    return e && !e->isHidden();
}

} // namespace widgets
