#pragma once
// Record snapshots, changed fields and record copies on record sets.
#include <QStringList>
#include <QVariant>

namespace db { class RecordSet; }

// One value per field of the current record, in field order.
void GuardaValoresCampos(const db::RecordSet& datos, QVariantList& valores);
void LimpiaValoresCampos(QVariantList& valores);
// Names of the fields whose value differs from the snapshot at the same index (only indexes the
// snapshot has). A failure shows the deferred error and keeps the names gathered so far.
void GetModifiedFields(const db::RecordSet& datos, const QVariantList& valores, QStringList& nombres);
// Null for an empty list; the value for one name; a list of values for several (";"-separated).
QVariant LeeValoresCampos(const QString& campos, const db::RecordSet& datos);
// The record sets' own comparison (db/SameValue.h): null equals only null, lists element by
// element, a Currency by exact amount also against integers, doubles and "." decimal texts.
bool ComparaValores(const QVariant& a, const QVariant& b);
// Appends to the target a copy of the source's current record; the target's post hooks are off
// meanwhile and always given back, also when the append or the post fails.
void CopiaRegistro(const db::RecordSet& origen, db::RecordSet& destino);
