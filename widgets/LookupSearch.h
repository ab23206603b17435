#pragma once
// The search window of a lookup control whose related records have no search window of their
// own (periodicities, service types): the rows of the control's list, filtered by a text found
// anywhere in the code or the name; the row chosen gives the control its code.
#include <QDialog>
#include <QVariant>
#include <functional>

#include "db/RecordSet.h"

class QLineEdit;

namespace widgets {

class GridView;
class TVelEditComboButton;

class LookupSearchDialog : public QDialog {
    Q_OBJECT
public:
    // A copy of the key and display columns of `rows` (all of them read).
    LookupSearchDialog(db::RecordSet& rows, const QString& keyField, const QString& displayField, const QString& title,
                       QWidget* parent = nullptr);

    QLineEdit* texto;
    GridView* rejilla;
    // The key chosen; null until a row is chosen.
    QVariant Codigo;

    // Shows the rows whose code or name holds the text, regardless of case.
    void Filtra(const QString& text);
    // Chooses the shown row and closes.
    void Elige(int shownRow);

private:
    QList<QVariantList> all_;
    db::RecordSet shown_;
};

// Shows the dialog modally; tests replace it. True when a row was chosen.
void setLookupSearchShower(std::function<bool(LookupSearchDialog&)> shower);

// The control's search button opens the dialog over its list; the code chosen is written to
// the control (and through it to its field).
void enableLookupSearch(TVelEditComboButton* control, const QString& title);

} // namespace widgets
