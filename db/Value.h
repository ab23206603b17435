#pragma once
// A value bound to a statement parameter.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <variant>

#include "base/Currency.h"

namespace db {

struct Null {};
inline constexpr Null null{};

// Blob bytes (binary); QString binds as text, also into text blobs.
struct Blob { QByteArray bytes; };

using Value = std::variant<Null, QString, qint64, double, bool, Currency, QDate, QTime, QDateTime, Blob>;

// QVariant -> Value (invalid/null QVariant -> Null; Currency travels as QVariant::fromValue).
Value valueFromVariant(const QVariant& v);

} // namespace db

Q_DECLARE_METATYPE(Currency)
