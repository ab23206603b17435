#pragma once
// The link of a data-aware control to one field of the current row of a record set: it tells the
// control when the value shown may have changed and when editing starts or ends.
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "db/RecordSet.h"

namespace widgets {

class FieldLink {
public:
    // `owner` receives the record set's signals (they end with it).
    FieldLink(QObject* owner, std::function<void()> dataChanged, std::function<void()> editingChanged);
    ~FieldLink();
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void setRecords(db::RecordSet* records);
    void setField(const QString& field);
    db::RecordSet* records() const { return records_; }
    const QString& field() const { return field_; }

    // Stops following the record set, telling the control nothing (for its destructor).
    void detach();

    // A current row that holds the field.
    bool hasRow() const;
    // The record set is editing or inserting.
    bool editing() const;

private:
    QObject* owner_;
    std::function<void()> dataChanged_, editingChanged_;
    QPointer<db::RecordSet> records_;
    QString field_;
    QList<QMetaObject::Connection> links_;
};

} // namespace widgets
