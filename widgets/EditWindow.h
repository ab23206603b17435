#pragma once
// The base of edit windows: a form of editors bound to one record, "Aceptar" and "Cancelar".
// It saves through its data module, shows a failed save's error in the user's words and keeps
// the user's entry, and asks before closing with changes not saved.
#include <QDialog>
#include <QPointer>
#include <QScrollArea>
#include <QVariantMap>

#include "core/DModCatalogo.h"
#include "widgets/FieldBinder.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLineEdit;
class QSpinBox;
class QPushButton;
class QVBoxLayout;
namespace db { class Error; }

namespace widgets {

// A frameless scroll area over a window's editors that asks for their whole size and shrinks to
// little more than its scroll bars when there is no room.
class ContentScrollArea : public QScrollArea {
public:
    explicit ContentScrollArea(QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

class EditWindow : public QDialog {
    Q_OBJECT
public:
    explicit EditWindow(QWidget* parent = nullptr);
    ~EditWindow() override;

    // The record edited (with its module when it is a catalogue's, which then saves and cancels).
    void setRecords(db::RecordSet* records);
    void setModule(TDModCatalogo* module);
    TDModCatalogo* module() const { return module_; }
    db::RecordSet* records() const { return records_; }
    FieldBinder& fields() { return *binder_; }

    // Rows of labelled editors, and the body they sit in above the buttons. The add* editors are
    // named after their field (objectName) unless already named.
    QFormLayout* form() const { return form_; }
    QVBoxLayout* body() const { return body_; }
    // A labelled editor added to the form and bound to the field; `button` (a browse button)
    // sits at its right.
    QLineEdit* addText(const QString& label, const QString& field, int maxLength = 0, QWidget* button = nullptr);
    // A number shown with every decimal the field holds, at least `decimals` (FieldBinder::bindMoney).
    QLineEdit* addMoney(const QString& label, const QString& field, int decimals = 2);
    QSpinBox* addNumber(const QString& label, const QString& field, int minimum, int maximum);
    QDateEdit* addDate(const QString& label, const QString& field);
    // A drop-down of the rows of `items`: stores valueField, shows textField.
    QComboBox* addChoice(const QString& label, const QString& field, const db::RecordSet& items,
                         const QString& valueField, const QString& textField);
    // A check box below the form.
    QCheckBox* addCheck(const QString& caption, const QString& field, const QVariant& checkedValue = 1,
                        const QVariant& uncheckedValue = 0);

    QPushButton* const aceptar;
    QPushButton* const cancelar;

    // Shows the record in the editors and takes it as unchanged.
    void start();
    // The record only shown: every editor read only, "Aceptar" in place of "Cancelar" closing
    // without saving, "Cancelar" hidden. Controls added later are not touched.
    void setReadOnlyView(bool on);
    bool isReadOnlyView() const { return readOnlyView_; }
    // Whether the editors or the record hold changes not saved.
    bool isModified();
    // Writes the editors and saves; a failure is shown and the entry kept. True when saved.
    bool save();

    // Closes after a failed save as well (the entry is then dropped).
    bool closeOnFailedSave = false;
    QString unsavedQuestion = QStringLiteral("¿Desea salir sin guardar los cambios?");
    int unsavedDefaultButton = 2;
    // Put before a refused value's message ("El campo\r\n").
    QString refusedPrefix;
    // Wording of a duplicate key (the catalogue's, when a module is set).
    QString duplicateText;

public slots:
    void reject() override;

signals:
    void saved();

protected:
    // Saves the record; throws db::Error / db::Refused. By default the module's save, else a post.
    virtual void saveRecord();
    // A database error of the save handled by the window itself (true), else shown in words.
    virtual bool handleSaveError(const db::Error&) { return false; }
    // Undoes what a failed save left pending (before its message is shown).
    virtual void rollBack() {}
    // Drops the edit on closing without saving.
    virtual void cancelRecord();
    // After "Aceptar" saved: true closes the window; false keeps it open on what it shows.
    virtual bool closeAfterSave() { return true; }
    // For a window whose content scrolls within itself: the editors' area follows the window's
    // size and never scrolls as a whole.
    void scrollsOwnContent();

private:
    QPointer<db::RecordSet> records_;
    QPointer<TDModCatalogo> module_;
    FieldBinder* binder_ = nullptr;
    QFormLayout* form_;
    QVBoxLayout* body_;
    ContentScrollArea* content_ = nullptr;
    QVariantMap initial_;
    bool saved_ = false;
    bool readOnlyView_ = false;
};

} // namespace widgets
