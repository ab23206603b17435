#pragma once
// The demo company as tests build it: always for the same day, with the program's clock set to
// that day until the test ends (the test main lets go of the clock after each test), so what a
// test finds in it does not depend on the day the suite runs.
#include <QDate>
#include <QString>

#include "base/Reloj.h"
#include "testsupport/TestDatabase.h"
#include "tools/DemoGenerator.h"

namespace testsupport {

inline QDate diaDemo() { return QDate(2026, 6, 30); }

inline tools::DemoCounts llenaDemo(db::Connection& c, int escala = 1, const QString& carpetas = {})
{
    reloj::fija(QDateTime(diaDemo(), QTime(10, 0)));
    return tools::DemoGenerator(escala, carpetas, diaDemo()).fill(c);
}

// Takes out the demo's received invoices, treasury movements and remittances, for a test that
// builds its own.
inline void vaciaTesoreriaDemo(db::Connection& c)
{
    for (const char* tabla : {"COBROVENCIMIENTO", "COBRO", "REMESA", "FACRECVENCIMIENTO", "FACTURASAJENASLINEAS", "FACTURASAJENAS"})
        exec(c, QStringLiteral("DELETE FROM %1 WHERE EMPRESA = 1").arg(QLatin1String(tabla)));
}

} // namespace testsupport
