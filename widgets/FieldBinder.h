#pragma once
// Binds ordinary editors to fields of a record set: they show the current record and write
// back through the field rules when the user finishes editing (and all at once through
// store(), before a save). Only an editor whose value differs from what it last showed is
// written: showing a record, filling a combo or an editor's own form of a value (fewer
// decimals, a date without its time) never changes a field. A refused value is shown again as
// the field holds it, and reported through the refused() signal.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "db/RecordSet.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTextEdit;
class QWidget;

namespace widgets {

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(db::RecordSet* records, QObject* parent = nullptr);

    // An empty text stores null; with trimText, blanks around the text are not stored. A
    // number field without a text hook of its own is shown and read by its type: the es_ES
    // form with every decimal it holds (at least two for money), a decimal comma accepted.
    void bind(QLineEdit* editor, const QString& field);
    bool trimText = false;
    // A number in the es_ES form ("1.234,50"): every decimal the field holds, trailing zeros
    // trimmed down to `decimals` places at least; a text that is no number is refused naming
    // the editor's caption ("Valor no válido para % Descuento: 2,5x").
    void bindMoney(QLineEdit* editor, const QString& field, int decimals = 2);
    // A number shown after a display mask ("#,##0.00") while the editor is not being edited,
    // with every decimal it holds while it has the focus; read as bindMoney reads it. Showing
    // it rounded changes nothing: only what the clerk types is written.
    void bindMasked(QLineEdit* editor, const QString& field, const QString& mask);
    // Combo boxes store the item data (or the text when the item has none); no item: null.
    // When its items change, an untouched combo shows the field again.
    void bind(QComboBox* editor, const QString& field);
    // The Delete key empties a bound combo box (the field becomes null).
    void clearOnDelete(QComboBox* editor);
    // The minimum date of the editor stands for null; a timestamp keeps its time.
    void bind(QDateEdit* editor, const QString& field);
    // A time editor (no date sections) stores a time, any other a timestamp.
    void bind(QDateTimeEdit* editor, const QString& field);
    void bind(QSpinBox* editor, const QString& field);
    void bind(QDoubleSpinBox* editor, const QString& field);
    // Check boxes store checkedValue / uncheckedValue ('T'/'F', 1/0, ...).
    void bind(QCheckBox* editor, const QString& field, const QVariant& checkedValue = 1, const QVariant& uncheckedValue = 0);
    // A radio group stores the id of its checked button; no button checked: null.
    void bind(QButtonGroup* group, const QString& field);
    void bind(QPlainTextEdit* editor, const QString& field);
    // Rich text stored as HTML.
    void bind(QTextEdit* editor, const QString& field);
    // An image stored as the bytes of its file in a blob; setImage() puts new bytes in.
    void bindImage(QLabel* editor, const QString& field);
    static void setImage(QLabel* editor, const QByteArray& bytes);
    static QByteArray image(const QLabel* editor);

    // Shows the current record in every bound editor.
    void load();
    // Writes every editor the user (or the window) changed since it showed the field; while
    // inserting, also the editors that show a value for a field still null (a check box's
    // "unchecked"). False (after refused()) when a rule refused one, whose editor then shows
    // the field again and takes the focus.
    bool store();
    // The es_ES text of a number with every decimal it holds up to maxDecimals, at least
    // minDecimals ("3,14159265", "1.234,50").
    static QString numberText(const QVariant& value, int minDecimals, int maxDecimals);

    // The record set the editors follow, and every bound editor with its field and display mask.
    db::RecordSet* records() const { return records_; }
    struct BoundEditor {
        QWidget* editor;
        QString field;
        QString mask;
    };
    QList<BoundEditor> boundEditors() const;

    // The caption a clerk reads beside the editor: its buddy label, its form row's label, its
    // accessible name, tool tip or placeholder; else the field's label.
    QString captionOf(const QWidget* editor, const QString& field) const;

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void refused(const QString& message);
    // An editor's value changed by the user (before it is written).
    void edited();

private:
    struct Binding {
        QPointer<QWidget> editor;
        QObject* watched = nullptr;        // the editor, or the group
        QString field;
        std::function<void()> load;
        std::function<QVariant()> current; // the editor's value as the field would store it
        bool asText = false;               // written through the field's text hook
        QVariant shown;                    // current() when the editor last showed the field
        QString mask = {};                 // display mask while the editor has no focus
    };
    void add(Binding b);
    void show(Binding& b);
    bool pending(const Binding& b) const;
    bool write(Binding& b);
    Binding* bindingOf(const QObject* watched);
    // Whether the field is a number shown and read by its type (no text hook of its own).
    bool byType(const QString& field) const;
    // The es_ES text read as a value of the field's type; refused naming the editor's caption.
    QVariant numberOf(const QWidget* editor, const QString& field, const QString& text) const;
    void watchItems(QComboBox* editor);

    QPointer<db::RecordSet> records_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
};

// Shows a stored text in a combo of fixed items: the item of that text, added first when the
// value is not among them, so that a window that writes the combo back keeps what it read.
void showComboText(QComboBox* combo, const QString& text);

} // namespace widgets
