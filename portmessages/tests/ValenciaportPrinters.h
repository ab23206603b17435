/*
 * PrintTo overloads in the global namespace, where googletest finds them by argument-dependent
 * lookup and so prints text in failure messages.
 */
#pragma once
// Readable failure output for Qt values in these tests.
#include <QDateTime>
#include <QString>
#include <ostream>
#include <variant>

#include "base/Currency.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// An invalid date would format as an empty string, so it gets a visible marker.
inline void PrintTo(const QDateTime& d, std::ostream* os)
{
    *os << (d.isValid() ? d.toString(Qt::ISODateWithMs).toStdString() : std::string("(sin fecha)"));
}

inline void PrintTo(const Currency& c, std::ostream* os)
{
    *os << c.toString();
}
