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
    for (const auto& c : links_) disconnect(c);
}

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
    for (const auto& c : links_) disconnect(c);
    links_.clear();
    records_ = records;
    if (records) {
        auto reload = [this] { dataChanged(); editingChanged(); };
        links_ << connect(records, &db::RecordSet::currentChanged, this, reload)
               << connect(records, &db::RecordSet::rowRefreshed, this, reload)
               << connect(records, &db::RecordSet::reset, this, reload)
               << connect(records, &db::RecordSet::opened, this, reload)
               << connect(records, &db::RecordSet::closed, this, reload)
               << connect(records, &db::RecordSet::stateChanged, this, [this] { editingChanged(); })
               << connect(records, &db::RecordSet::fieldChanged, this, [this](int row, int field) {
                      if (!records_ || row != records_->currentRow()) return;
                      if (records_->fieldDef(field).name.compare(field_, Qt::CaseInsensitive) == 0) dataChanged();
                  });
    }
    dataChanged();
    editingChanged();
}

void TDBComboBoxEx::SetDataField(const QString& field)
{
    field_ = field;
    dataChanged();
    editingChanged();
}

bool TDBComboBoxEx::hasRow() const
{
    return records_ && records_->isOpen() && records_->currentRow() >= 0 && records_->currentRow() < records_->rowCount()
        && records_->fieldIndex(field_) >= 0;
}

// Field -> control.
void TDBComboBoxEx::dataChanged()
{
    loading_ = true;
    if (!hasRow() || records_->isNull(field_)) {
        setCurrentIndex(-1);
    } else {
        bool ok = false;
        const qint64 n = records_->value(field_).toLongLong(&ok);
        setCurrentIndex(ok && n >= 0 && n < count() ? static_cast<int>(n) : -1);
    }
    loading_ = false;
}

void TDBComboBoxEx::editingChanged()
{
    if (!records_) return;
    const auto s = records_->state();
    setEnabled(hasRow() && (s == db::RecordSet::State::Edit || s == db::RecordSet::State::Insert));
}

// Control -> field, at every change of the selection.
void TDBComboBoxEx::updateData(int index)
{
    if (!hasRow()) return;
    try {
        if (records_->state() == db::RecordSet::State::Browse) records_->edit();
        if (index < 0) {
            if (!records_->isNull(field_)) records_->clear(field_);
        } else {
            records_->setValue(field_, index);
        }
    } catch (const db::Refused& e) {
        dataChanged();
        if (!e.message().isEmpty()) emit Refused(e.message());
    } catch (const std::exception& e) {
        dataChanged();
        emit Refused(QString::fromUtf8(e.what()));
    }
}

} // namespace widgets
