#pragma once
// Binds ordinary editors to fields of a record set: they show the current record and write
// back through the field rules when the user finishes editing. A refused value is shown again
// as the field holds it, and reported through the refused() signal.
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

#include "db/RecordSet.h"

class QLineEdit;
class QComboBox;
class QDateEdit;
class QCheckBox;
class QPlainTextEdit;
class QWidget;

namespace widgets {

class FieldBinder : public QObject {
    Q_OBJECT
public:
    explicit FieldBinder(db::RecordSet* records, QObject* parent = nullptr);

    void bind(QLineEdit* editor, const QString& field);
    // Combo boxes store the item data (or the text when the item has none).
    void bind(QComboBox* editor, const QString& field);
    void bind(QDateEdit* editor, const QString& field);
    // Check boxes store checkedValue / uncheckedValue ('T'/'F', 1/0, ...).
    void bind(QCheckBox* editor, const QString& field, const QVariant& checkedValue = 1, const QVariant& uncheckedValue = 0);
    void bind(QPlainTextEdit* editor, const QString& field);

    // Shows the current record in every bound editor.
    void load();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void refused(const QString& message);

private:
    struct Binding {
        QPointer<QWidget> editor;
        QString field;
        std::function<void()> load;
    };
    void write(const QString& field, const QVariant& value, const std::function<void()>& reload);

    QPointer<db::RecordSet> records_;
    std::vector<Binding> bindings_;
    bool loading_ = false;
};

} // namespace widgets
