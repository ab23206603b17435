#pragma once
// How grid columns show their values as a clerk reads them: amounts in the es_ES form with the
// company's display decimals, quantities and percentages without padding zeros, dates without a
// time, times as hh:mm and tick columns as check boxes. A column's kind comes from its grid, else
// from a declaration made once for every grid, else from its type and name.
#include <QString>
#include <QVariant>

namespace db {
struct FieldDef;
}

namespace widgets {

enum class ColumnKind {
    Auto,     // by type and name
    Text,     // the stored text as it is
    Amount,   // money: es_ES, the company's display decimals
    Number,   // quantities, percentages: es_ES, no padding zeros
    Date,     // dd/MM/yyyy
    DateTime, // dd/MM/yyyy, with hh:mm when there is a time of day
    Time,     // hh:mm
    TickTF,   // a check box over 'T' / 'F'
    Tick01,   // a check box over 1 / 0
};

// Every grid column named `field` (any case) is of `kind` unless its grid says otherwise.
void declareColumnKind(const QString& field, ColumnKind kind);
ColumnKind declaredColumnKind(const QString& field);

// The kind by the column's type and name (never Auto; TickTF is never guessed here).
ColumnKind kindByType(const db::FieldDef& def);

bool isTick(ColumnKind kind);
bool tickChecked(ColumnKind kind, const QVariant& value);
QVariant tickValue(ColumnKind kind, bool checked);

// The text of a value in a column of that kind; `amountDecimals` for amounts.
QString columnText(ColumnKind kind, const db::FieldDef& def, const QVariant& value, int amountDecimals);

// A value written after a display mask ("#,##0.00", "#,##0.##"; FormateaMascara of
// base/UtilidadesFormato.h); empty for null, the value's own text when it is no number.
QString maskText(const QVariant& value, const QString& mask);

// The display decimals of amounts: the window session's company's (at most four, two when it
// shows "as many as there are" or none is set), two without a session.
int companyAmountDecimals();

// The caption of a column name that many tables share ("TELEFONO" -> "Teléfono"), for a column
// whose window gives none; empty for any other name.
QString commonCaption(const QString& field);

// Whether a column's title is its database name (no caption given); acronyms that are their
// own caption ("IVA", "NIF") are captions.
bool isUncaptioned(const db::FieldDef& def, const QString& title);

} // namespace widgets
