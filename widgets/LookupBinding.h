#pragma once
// Binds the lookup control and the image combo to fields the way FieldBinder binds ordinary
// editors: the control follows the record set's current row, writes back through the field rules,
// and a rule's refusal message reaches the binder's refused() signal with the other editors'.
#include <QString>

class QWidget;

namespace db {
class RecordSet;
}

namespace widgets {

class FieldBinder;
class TVelEditComboButton;
class TDBComboBoxEx;

void bindLookup(FieldBinder& binder, db::RecordSet* records, TVelEditComboButton* control, const QString& field);
void bindImageCombo(FieldBinder& binder, db::RecordSet* records, TDBComboBoxEx* control, const QString& field);

// Writes the pending codes of every lookup control in the window into their fields; called
// before the record is posted, since a toolbar button does not take the focus from the control.
void updateLookups(QWidget* window);

} // namespace widgets
