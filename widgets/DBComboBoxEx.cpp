/*
 * Keeps the selected item of a combo box and an integer field of a record set in step. The field
 * link calls dataChanged and editingChanged to bring the field's value and the record's state to
 * the control, while a change of selection goes through updateData to the field. Both directions
 * share loading_: while it is set, selection changes come from loading and are not written back.
 */
#include "widgets/DBComboBoxEx.h"

#include <QStyle>

namespace widgets {

TDBComboBoxEx::TDBComboBoxEx(QWidget* parent) : QComboBox(parent)
{
    selectionLink_ = connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading_) updateData(index);
    });
}

TDBComboBoxEx::~TDBComboBoxEx()
{
    // Detached before the items go, so no change of selection reaches the field.
    disconnect(selectionLink_);
    link_.detach();
}

// An item's position is the value stored, so the order of the addItem calls matters. Qt selects
// the first item added to an empty combo box; without loading_ that would write 0 to the field.
void TDBComboBoxEx::CargaNivelesAviso(const QIcon& informacion, const QIcon& advertencia, const QIcon& error)
{
    auto icon = [this](const QIcon& given, QStyle::StandardPixmap standard) { return given.isNull() ? style()->standardIcon(standard) : given; };
    loading_ = true;
    clear();
    addItem(icon(informacion, QStyle::SP_MessageBoxInformation), QStringLiteral("Información"));
    addItem(icon(advertencia, QStyle::SP_MessageBoxWarning), QStringLiteral("Advertencia"));
    addItem(icon(error, QStyle::SP_MessageBoxCritical), QStringLiteral("Error"));
    loading_ = false;
    dataChanged();
}

void TDBComboBoxEx::SetDataSource(db::RecordSet* records)
{
    link_.setRecords(records);
}


void TDBComboBoxEx::SetDataField(const QString& field)
{
    link_.setField(field);
}



// Field -> control.
void TDBComboBoxEx::dataChanged()
{
    loading_ = true;
    if (!hasRow() || link_.records()->isNull(link_.field())) {
        setCurrentIndex(-1);
    } else {
        // With three items a stored 2 selects the last one; 3, -1 or a value that is no number
        // selects none and stays in the field.
        bool ok = false;
        const qint64 n = link_.records()->value(link_.field()).toLongLong(&ok);
        setCurrentIndex(ok && n >= 0 && n < count() ? static_cast<int>(n) : -1);
    }
    loading_ = false;
}

void TDBComboBoxEx::editingChanged()
{
    if (!link_.records()) return;
    const auto s = link_.records()->state();
    setEnabled(hasRow() && (s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert));
}

// Control -> field, at every change of the selection.
void TDBComboBoxEx::updateData(int index)
{
    if (!hasRow()) return;
    try {
        if (link_.records()->state() == db::RecordSet::State::Browse) link_.records()->edit();
        if (index < 0) {
            if (!link_.records()->isNull(link_.field())) link_.records()->clear(link_.field());
        } else {
            link_.records()->setValue(link_.field(), index);
        }
    } catch (const db::Refused& e) {
        // The field's item is shown again before the signal goes out, so its slots find the
        // control restored.
        dataChanged();
        if (!e.message().isEmpty()) emit Refused(e.message());
    } catch (const std::exception& e) {
        dataChanged();
        emit Refused(QString::fromUtf8(e.what()));
    }
}

} // namespace widgets
