#pragma once
// A window's fields declared as a table: caption, field, editor kind and its lookup or items,
// placed on a page and a group of the window and bound through the window's FieldBinder. The
// table is what the window shows: every field's editor and caption can be asked for by name.
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <vector>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QFormLayout;
class QTabWidget;
class QWidget;

namespace db {
class RecordSet;
}

namespace widgets {

class FieldBinder;

enum class FieldKind {
    Text,      // line edit; `size` is the maximum length (0: none)
    Money,     // es_ES number with at least `size` decimals
    Shown,     // read-only number with `size` decimals (a total), following the record
    ShownText, // read-only text, following the record
    Memo,      // plain text
    Check,     // check box stored as 1 / 0
    DateTime,  // date and hours-and-minutes
    Date,      // `widget`, when given, is the window's own date box, bound by the table
    Items,     // drop-down of `items`, each "text" or "text=value" (the value is stored)
    Lookup,    // drop-down of `lookup`'s rows: stores `key`, shows `text` (Delete clears)
    Widget,    // an editor the window builds itself, placed with the table's caption
};

struct FieldSpec {
    QString page;    // tab caption; empty: the first page
    QString group;   // group box caption within the page; empty: none
    QString caption; // text of the label (for a check box, its own text)
    QString field;   // the record's column (or a name of the window's own for Widget)
    FieldKind kind = FieldKind::Text;
    int size = 0;
    QStringList items = {};
    db::RecordSet* lookup = nullptr;
    QString key = {}, text = {};
    QWidget* widget = nullptr;
    QString name = {}; // the editor's object name; empty: the field
};

class FieldTable {
public:
    FieldTable(FieldBinder& binder, db::RecordSet* records);

    // Builds the editors of `specs` in order. With `tabs` each page is a tab of it (created when
    // absent); without, everything goes into `form`, each group a group box of it.
    void build(const QList<FieldSpec>& specs, QTabWidget* tabs, QFormLayout* form = nullptr);

    QWidget* editor(const QString& field) const { return editors_.value(field.toUpper()); }
    template <class T> T* editorAs(const QString& field) const { return qobject_cast<T*>(editor(field)); }
    // The caption the field is shown with; empty when the table has no such field.
    QString caption(const QString& field) const { return captions_.value(field.toUpper()); }
    // The label beside the field's editor (null for a check box).
    QLabel* label(const QString& field) const { return qobject_cast<QLabel*>(labels_.value(field.toUpper())); }
    // Every field in table order.
    const QStringList& fields() const { return order_; }
    // Shows or hides a field's editor with its label.
    void setVisible(const QString& field, bool visible);
    void setEnabled(const QString& field, bool enabled);
    bool isShown(const QString& field) const;
    // Shows the record's values in the read-only editors again (done on every field change).
    void refresh();
    // The page widget of a tab caption, the group box of a group caption.
    QWidget* page(const QString& caption) const { return pages_.value(caption); }
    QWidget* group(const QString& caption) const { return groups_.value(caption); }

private:
    struct Shown {
        QPointer<QLineEdit> editor;
        QString field;
        int decimals; // -1: text
    };
    QObject* padreDe(const QList<FieldSpec>& specs);
    QFormLayout* formOf(const FieldSpec& s, QTabWidget* tabs, QFormLayout* form);
    QWidget* make(const FieldSpec& s, QWidget* parent);

    FieldBinder& binder_;
    db::RecordSet* records_;
    QHash<QString, QWidget*> editors_;
    QHash<QString, QWidget*> labels_;
    QHash<QString, QString> captions_;
    QHash<QString, QWidget*> pages_, groups_;
    QHash<QWidget*, QFormLayout*> forms_;
    QStringList order_;
    std::vector<Shown> shown_;
    bool watching_ = false;
};

} // namespace widgets
