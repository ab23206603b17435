#pragma once
// Builders of realistic SEPA documents for the tests.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "treasury/sepa/SEPACreditTransfer.h"
#include "treasury/sepa/SEPADirectDebit.h"

namespace sepatest {

// A valid Spanish IBAN whose account number is built from `n`.
QString spanishIban(qint64 n);

enum class Texts { Plain, NeedCleaning };

// A direct debit of `payments` collections that validates without warnings
// (CORE, RCUR, first collection day) under `schema`.
std::unique_ptr<TDirectDebitInitiation> makeDirectDebit(const QString& schema, int payments,
                                                        Texts texts = Texts::Plain);
// A credit transfer of `payments` payments that validates without warnings.
std::unique_ptr<TCreditTransferInitiation> makeCreditTransfer(const QString& schema, int payments,
                                                              Texts texts = Texts::Plain);

// The decimal text as money ("1234.5").
Currency money(const char* text);
// Each row followed by CR LF.
QByteArray lines(std::initializer_list<const char*> rows);
// Up to 90 characters from the whole 16-bit range, markup and control characters
// included, for texts that must never break a file.
QString randomText(QRandomGenerator& rng);

// One generated file per case: schema, number of payments, kind of texts.
using SchemaCase = std::tuple<QString, int, Texts>;
// "pain_008_001_02_1000_cleaning": names of the per-version test cases.
inline std::string paramName(const ::testing::TestParamInfo<SchemaCase>& info)
{
    const auto& [schema, payments, texts] = info.param;
    return QString(schema).replace(QLatin1Char('.'), QLatin1Char('_')).toStdString() + "_" + std::to_string(payments)
        + (texts == Texts::Plain ? "_plain" : "_cleaning");
}

} // namespace sepatest

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '{';
    for (const QString& s : l)
        *os << "\n  \"" << s.toStdString() << '"';
    *os << " }";
}
