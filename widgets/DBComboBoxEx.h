#pragma once
// A combo box of items with captions and images whose item index is stored in an integer field:
// a null field selects no item, each change of the selection is written to the field at once
// (no item clears it). Enabled only while the record is being edited or inserted.
#include <QComboBox>
#include <QPointer>

#include "db/RecordSet.h"

#include "widgets/FieldLink.h"

namespace widgets {

class TDBComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit TDBComboBoxEx(QWidget* parent = nullptr);
    ~TDBComboBoxEx() override;

    void SetDataSource(db::RecordSet* records);
    db::RecordSet* DataSource() const { return link_.records(); }
    void SetDataField(const QString& field);
    const QString& DataField() const { return link_.field(); }

    // The warning levels "Información" (0), "Advertencia" (1) and "Error" (2); the style's
    // message icons stand in for images not given.
    void CargaNivelesAviso(const QIcon& informacion = {}, const QIcon& advertencia = {}, const QIcon& error = {});

signals:
    // A rule of the record set refused the choice with a message; the field's item shows again.
    void Refused(const QString& message);

private:
    bool hasRow() const { return link_.hasRow(); }
    void dataChanged();
    void editingChanged();
    void updateData(int index);

    FieldLink link_{this, [this] { dataChanged(); }, [this] { editingChanged(); }};
    QMetaObject::Connection selectionLink_;
    bool loading_ = false;
};

} // namespace widgets
