#pragma once
// Picks a related record by code: a code box, a list of the related records showing their name,
// and a search button. The three stay in step with each other and with one field of the edited
// record: the field's text fills the code box and selects the list row; leaving the control writes
// the code box back through the field's rules. A code no related record has is accepted (the list
// then shows no name); a code the field cannot take (letters in an integer code) is dropped and
// the field's text comes back, selected.
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "db/RecordSet.h"

class QComboBox;
class QLineEdit;
class QToolButton;
class QCompleter;
class QAbstractItemView;
class QStandardItemModel;

#include "widgets/FieldLink.h"

namespace widgets {

class RecordSetModel;

class TVelEditComboButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Value READ Value WRITE SetValue)
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(int WidthEdit READ WidthEdit WRITE SetWidthEdit)
    Q_PROPERTY(int WidthButton READ WidthButton WRITE SetWidthButton)
    Q_PROPERTY(bool IncrementalSearch READ IncrementalSearch WRITE SetIncrementalSearch)
public:
    static constexpr int kHeight = 21;
    static constexpr int kMinWidth = 65;

    explicit TVelEditComboButton(QWidget* parent = nullptr);
    ~TVelEditComboButton() override;

    QLineEdit* Edit() const { return edit_; }
    QComboBox* Combo() const { return combo_; }
    QToolButton* Boton() const { return boton_; }

    // The edited record's field.
    void SetDataSource(db::RecordSet* records);
    db::RecordSet* DataSource() const { return link_.records(); }
    void SetDataField(const QString& field);
    const QString& DataField() const { return link_.field(); }

    // The list: its record set, key field (matched with the code) and the one column shown.
    void SetLookupSource(db::RecordSet* source);
    db::RecordSet* LookupSource() const { return lookup_; }
    void SetLookupField(const QString& field);
    const QString& LookupField() const { return keyField_; }
    void SetLookupDisplay(const QString& field);
    const QString& LookupDisplay() const { return displayField_; }
    void SetLookup(db::RecordSet* source, const QString& keyField, const QString& displayField);

    // The code box's text.
    QString Value() const;
    void SetValue(const QString& code);
    // The list's display text for the current code ("" when no related record has it).
    QString Text() const;
    // The list's value: the code as last synchronised or picked (null when empty).
    QVariant ComboValue() const { return comboValue_; }

    void SetGlyphButton(const QIcon& icon);
    int WidthEdit() const { return widthEdit_; }
    void SetWidthEdit(int w);
    int WidthButton() const { return widthButton_; }
    void SetWidthButton(int w);
    bool IncrementalSearch() const { return incremental_; }
    void SetIncrementalSearch(bool on);

    // Reads the list's display text again after the list data changed.
    void RefrescaCombo();
    // Writes a pending change of the code box into the field (leaving the control does it too;
    // windows call it before posting the record).
    void UpdateRecord();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void ButtonClick();
    void Entered();
    void Exited();
    // A rule of the record set refused the code with a message; the code box shows the field again.
    void Refused(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutParts();
    void rebuildList();
    void editChanged(const QString& text);
    void comboPicked(int row);
    void setComboValue(const QVariant& value);
    void showComboValue(bool fetch = true);
    int findRow(const QVariant& code, bool fetch = true);
    QVariant keyAt(int row) const;
    bool contains(const QWidget* w) const;
    void focusMoved(QWidget* old, QWidget* now);

    // Data link
    bool hasRow() const { return link_.hasRow(); }
    bool editing() const { return link_.editing(); }
    void dataChanged();
    void editingChanged();
    void updateData();
    void restoreFromField();

    QLineEdit* edit_ = nullptr;
    QComboBox* combo_ = nullptr;
    QAbstractItemView* listView_ = nullptr;
    QToolButton* boton_ = nullptr;
    RecordSetModel* model_ = nullptr;
    QStandardItemModel* emptyList_ = nullptr;
    QCompleter* completer_ = nullptr;

    FieldLink link_{this, [this] { dataChanged(); }, [this] { editingChanged(); }};
    bool modified_ = false;
    bool inside_ = false;
    QMetaObject::Connection focusLink_;
    bool readOnly_ = false;

    QPointer<db::RecordSet> lookup_;
    QString keyField_;
    QString displayField_;
    QList<QMetaObject::Connection> lookupLinks_;
    QHash<QString, int> keyIndex_;
    bool indexDirty_ = true;
    bool showing_ = false;
    bool showPending_ = false;
    QVariant comboValue_;

    int widthEdit_ = 32;
    int widthButton_ = 24;
    bool incremental_ = false;
};

} // namespace widgets
