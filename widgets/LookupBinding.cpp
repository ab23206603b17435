/*
 * Points lookup controls and image combos at a record set's field and relays their refusals
 * through the binder, so a window listens in one place.
 */
#include "widgets/LookupBinding.h"

#include "widgets/DBComboBoxEx.h"
#include "widgets/FieldBinder.h"
#include "widgets/VelEditComboButton.h"

namespace widgets {

void bindLookup(FieldBinder& binder, db::RecordSet* records, TVelEditComboButton* control, const QString& field)
{
    control->SetDataSource(records);
    control->SetDataField(field);
    QObject::connect(control, &TVelEditComboButton::Refused, &binder, &FieldBinder::refused);
}

void bindImageCombo(FieldBinder& binder, db::RecordSet* records, TDBComboBoxEx* control, const QString& field)
{
    control->SetDataSource(records);
    control->SetDataField(field);
    QObject::connect(control, &TDBComboBoxEx::Refused, &binder, &FieldBinder::refused);
}

void updateLookups(QWidget* window)
{
    if (!window) return;
    // The search reaches nested children too, but covers only lookup controls, not the image
    // combos.
    for (TVelEditComboButton* c : window->findChildren<TVelEditComboButton*>()) c->UpdateRecord();
}

} // namespace widgets
