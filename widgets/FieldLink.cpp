/*
 * Turns the signals of a record set into two callbacks, one for the shown value and one for the
 * editing state. Choosing a record set or a field runs both at once, so the control must be ready
 * for them by then, and both must be callable.
 */
#include "widgets/FieldLink.h"

namespace widgets {

FieldLink::FieldLink(QObject* owner, std::function<void()> dataChanged, std::function<void()> editingChanged)
    : owner_(owner), dataChanged_(std::move(dataChanged)), editingChanged_(std::move(editingChanged))
{
}

FieldLink::~FieldLink()
{
    // The connected lambdas hold this link, and the owner may outlive it.
    detach();
}

void FieldLink::detach()
{
    for (const auto& c : links_) QObject::disconnect(c);
    links_.clear();
}

void FieldLink::setRecords(db::RecordSet* records)
{
    detach();
    records_ = records;
    if (records) {
        // Another row or a reopened set can change both the value and the editing state.
        auto reload = [this] { dataChanged_(); editingChanged_(); };
        links_ << QObject::connect(records, &db::RecordSet::currentChanged, owner_, reload)
               << QObject::connect(records, &db::RecordSet::rowRefreshed, owner_, reload)
               << QObject::connect(records, &db::RecordSet::reset, owner_, reload)
               << QObject::connect(records, &db::RecordSet::opened, owner_, reload)
               << QObject::connect(records, &db::RecordSet::closed, owner_, reload)
               << QObject::connect(records, &db::RecordSet::stateChanged, owner_, [this] { editingChanged_(); })
               << QObject::connect(records, &db::RecordSet::fieldChanged, owner_, [this](int row, int field) {
                      // A change in row 5 while row 3 is current leaves the shown value as it is.
                      if (!records_ || row != records_->currentRow()) return;
                      if (records_->fieldDef(field).name.compare(field_, Qt::CaseInsensitive) == 0) dataChanged_();
                  });
    }
    // Runs for a null record set too, so the control can drop the old value.
    dataChanged_();
    editingChanged_();
}

void FieldLink::setField(const QString& field)
{
    field_ = field;
    dataChanged_();
    editingChanged_();
}

bool FieldLink::hasRow() const
{
    // An empty set fails here even at row 0, since 0 is not below a count of 0.
    return records_ && records_->isOpen() && records_->currentRow() >= 0 && records_->currentRow() < records_->rowCount()
        && records_->fieldIndex(field_) >= 0;
}

bool FieldLink::editing() const
{
    return records_ && (records_->state() == db::RecordSet::State::Edit || records_->state() == db::RecordSet::State::Insert);
}

} // namespace widgets
