#pragma once
// Editors shared by the received-invoice window's files.
#include <QString>

class QComboBox;
class QDateEdit;
class QWidget;

namespace db {
class RecordSet;
}

namespace treasury::facturaajena {

// A combo over the rows of a catalogue: an empty item, then value / text of each row.
void llena(QComboBox* c, const db::RecordSet& r, const QString& valor, const QString& texto);

} // namespace treasury::facturaajena
