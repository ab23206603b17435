#pragma once
// The SII year and period of an invoice kept within the company's limits; issued and received
// invoices share the rule.
#include <QString>

struct TLimitesSII {
    int ejercicioMin = 0, ejercicioMax = 0;   // 0: a limit the company has not set
    QString periodoMin, periodoMax;
};

// Moves the year into the limits, then the period at the first or last year into the periods'
// limits ("3T" and other texts count as 0 below and 12 above). True when it moved anything.
bool LimitaPeriodoSII(int& ejercicio, QString& periodo, const TLimitesSII& l);
