/*
 * Builds a dialog that edits one record through bound editors in a scrolling body above two
 * buttons. setRecords() or setModule() must run first, because the add* methods bind through
 * binder_, which is null until then; start() follows once the editors exist, to load them and take
 * the snapshot that isModified() compares with. "Aceptar" goes through save(), which moves the
 * editors into the record before saveRecord() runs. "Cancelar" and the other ways of closing meet
 * in reject(), where saved_ and the snapshot decide whether to ask and whether to cancel the
 * record.
 */
#include "widgets/EditWindow.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/GuardedAction.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/DateBox.h"

namespace widgets {

ContentScrollArea::ContentScrollArea(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("sbContenido"));
    setFrameShape(QFrame::NoFrame);
    // Lets the content widget follow the viewport's size, so the editors stretch when the window
    // grows.
    setWidgetResizable(true);
}

// QScrollArea limits its own hint to a size based on the font, which would open a tall form with
// scroll bars even on a large screen.
QSize ContentScrollArea::sizeHint() const
{
    // The editors' whole size: a window is as large as before unless there is no room for it.
    return widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
}

EditWindow::EditWindow(QWidget* parent)
    : QDialog(parent), aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)), form_(new QFormLayout), body_(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    // The form is the body's first item, so whatever is appended to body_ later, such as
    // addCheck()'s boxes, lands below it.
    body_->addLayout(form_);
    // The editors scroll when the window is shorter or narrower than they are (a small screen):
    // "Aceptar" and "Cancelar" stay in sight below them.
    auto* contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("pnlContenido"));
    // The dialog's outer layout already has margins; a second set here would indent the editors
    // against the buttons.
    body_->setContentsMargins(0, 0, 0, 0);
    // Hands body_, and form_ inside it, to the content widget. This must come before setWidget():
    // a layout given to the widget afterwards leaves it invisible in the scroll area.
    contenido->setLayout(body_);
    content_ = new ContentScrollArea(this);
    content_->setWidget(contenido);
    layout->addWidget(content_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);
    aceptar->setDefault(true);
    // A read-only view closes without saving. Otherwise the window closes after a save that
    // closeAfterSave() agrees to, or after a failed one when closeOnFailedSave is set; in the
    // remaining cases it stays open with the entry in place.
    connectGuarded(aceptar, &QPushButton::clicked, this, [this] {
        if (readOnlyView_) {
            cancelRecord();
            QDialog::accept();
            return;
        }
        const bool ok = save();
        if (ok && !closeAfterSave()) return;
        if (ok || closeOnFailedSave) {
            // Set before closing so that isModified() reports nothing left to ask about, even
            // after a failed save that closes anyway.
            saved_ = true;
            accept();
        }
    });
    connectGuarded(cancelar, &QPushButton::clicked, this, [this] { reject(); });
}

EditWindow::~EditWindow() = default;

// takeWidget() comes before the delete because the scroll area owns its content and would destroy
// the editors with it. body_ and form_ belong to the content widget, so both pointers stay valid.
// A second call finds content_ null and does nothing.
void EditWindow::scrollsOwnContent()
{
    if (!content_) return;
    // The editors straight in the window, in the scroll area's place.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    QWidget* contenido = content_->takeWidget();
    layout->insertWidget(layout->indexOf(content_), contenido, 1);
    delete content_;
    content_ = nullptr;
}

// Replacing the binder drops the bindings of editors added earlier: they stay on the form but are
// no longer loaded or written. A refusal with an empty message is passed over in silence.
void EditWindow::setRecords(db::RecordSet* records)
{
    records_ = records;
    delete binder_;
    binder_ = new FieldBinder(records, this);
    connect(binder_, &FieldBinder::refused, this, [this](const QString& m) {
        if (!m.isEmpty()) MensajeAviso(refusedPrefix + m, true);
    });
}

void EditWindow::setModule(TDModCatalogo* module)
{
    module_ = module;
    // Overwrites any wording set earlier, so a window with its own duplicateText assigns it after
    // this call.
    duplicateText = module->Descripcion().avisoDuplicado;
    setRecords(&module->Registro());
}

QLineEdit* EditWindow::addText(const QString& label, const QString& field, int maxLength, QWidget* button)
{
    auto* e = new QLineEdit(this);
    // Zero leaves QLineEdit's own limit, since setMaxLength(0) would accept no text at all.
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (button) {
        // A row added as a layout gets a label without a buddy; FieldBinder::captionOf() then
        // finds the caption by searching the form's rows.
        auto* row = new QHBoxLayout;
        row->addWidget(e, 1);
        row->addWidget(button);
        form_->addRow(label, row);
    } else {
        form_->addRow(label, e);
    }
    binder_->bind(e, field);
    if (e->objectName().isEmpty()) e->setObjectName(field);
    return e;
}

QLineEdit* EditWindow::addMoney(const QString& label, const QString& field, int decimals)
{
    auto* e = new QLineEdit(this);
    e->setAlignment(Qt::AlignRight);
    form_->addRow(label, e);
    binder_->bindMoney(e, field, decimals);
    if (e->objectName().isEmpty()) e->setObjectName(field);
    return e;
}

QSpinBox* EditWindow::addNumber(const QString& label, const QString& field, int minimum, int maximum)
{
    auto* e = new QSpinBox(this);
    // The range is set before binding because bind() shows the value at once: with QSpinBox's
    // default maximum of 99, a field holding 250 would appear as 99.
    e->setRange(minimum, maximum);
    form_->addRow(label, e);
    binder_->bind(e, field);
    if (e->objectName().isEmpty()) e->setObjectName(field);
    return e;
}

QDateEdit* EditWindow::addDate(const QString& label, const QString& field)
{
    auto* e = new widgets::DateBox(this);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    form_->addRow(label, e);
    binder_->bind(e, field);
    if (e->objectName().isEmpty()) e->setObjectName(field);
    return e;
}

QComboBox* EditWindow::addChoice(const QString& label, const QString& field, const db::RecordSet& items,
                                 const QString& valueField, const QString& textField)
{
    auto* e = new QComboBox(this);
    const int v = items.fieldIndex(valueField), t = items.fieldIndex(textField);
    // The rows are copied into the combo, text for display and value as item data, before bind()
    // looks up the field's value among them.
    for (int r = 0; r < items.rowCount(); ++r) e->addItem(items.valueAt(r, t).toString(), items.valueAt(r, v));
    form_->addRow(label, e);
    binder_->bind(e, field);
    if (e->objectName().isEmpty()) e->setObjectName(field);
    return e;
}

QCheckBox* EditWindow::addCheck(const QString& caption, const QString& field, const QVariant& checkedValue, const QVariant& uncheckedValue)
{
    auto* e = new QCheckBox(caption, this);
    body_->addWidget(e);
    binder_->bind(e, field, checkedValue, uncheckedValue);
    if (e->objectName().isEmpty()) e->setObjectName(field);
    return e;
}

void EditWindow::start()
{
    binder_->load();
    // A new record takes what the editors show for its empty fields (a check box's "unchecked"),
    // so that closing it untouched asks nothing; a stored record is left as it is.
    binder_->store();
    // Taken after store(), so the values just filled into a new record belong to the baseline and
    // do not count as changes.
    initial_ = records_->snapshot();
    saved_ = false;
}

// Not a pure query: it writes the editors into the record first. A refused value counts as a
// change, and its message has already been shown by then.
bool EditWindow::isModified()
{
    if (saved_ || !records_) return false;
    if (!binder_->store()) return true;
    const db::RecordSet::State s = records_->state();
    if (s != db::RecordSet::State::Edit && s != db::RecordSet::State::Insert) return false;
    return !records_->changedFields(initial_).isEmpty();
}

void EditWindow::saveRecord()
{
    if (module_) module_->Guardar();
    else records_->post();
}

bool EditWindow::save()
{
    // The binder's refused signal has already shown the message and the focus is on the editor, so
    // nothing more is reported here.
    if (!binder_->store()) return false;
    try {
        saveRecord();
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(refusedPrefix + e.message(), true);
        return false;
    } catch (const db::Error& e) {
        // A window that handles the error itself returns true and thereby skips rollBack() as well
        // as the message.
        if (handleSaveError(e)) return false;
        rollBack();
        const QString text = TextoErrorBaseDatos(e, duplicateText);
        if (e.isUniqueViolation() || e.isValidation() || e.isLockConflict()) MensajeAviso(text, true);
        else MensajeError(text, true);
        return false;
    }
    // Renews the baseline, so a window kept open by closeAfterSave() starts unmodified and later
    // edits are still noticed.
    initial_ = records_->snapshot();
    emit saved();
    return true;
}

void EditWindow::cancelRecord()
{
    // A module is told to cancel whatever the record's state; a bare record set is cancelled only
    // while an edit or insert is open.
    if (module_) module_->Cancelar();
    else if (records_ && (records_->state() == db::RecordSet::State::Edit || records_->state() == db::RecordSet::State::Insert))
        records_->cancel();
}

void EditWindow::setReadOnlyView(bool on)
{
    readOnlyView_ = on;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w == aceptar || w == cancelar) continue;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The line edits inside a lookup or a combo go with their control.
            if (!qobject_cast<QComboBox*>(e->parentWidget()) && !qobject_cast<TVelEditComboButton*>(e->parentWidget()))
                e->setReadOnly(on);
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            // Read only rather than disabled, so long text can still be scrolled, selected and
            // copied.
            t->setReadOnly(on);
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            t->setReadOnly(on);
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            if (!qobject_cast<QComboBox*>(v->parentWidget()) && v->window() == this)
                v->setEditTriggers(on ? QAbstractItemView::NoEditTriggers : v->editTriggers());
        } else if (auto* a = qobject_cast<QAbstractSpinBox*>(w)) {
            a->setReadOnly(on);
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<TVelEditComboButton*>(w)
                   || qobject_cast<QAbstractButton*>(w)) {
            // Parts of a lookup or combo are passed over because disabling the control already
            // disables its children.
            if (!qobject_cast<TVelEditComboButton*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget())) w->setEnabled(!on);
        }
    }
    cancelar->setVisible(!on);
    aceptar->setEnabled(true);
}

void EditWindow::reject()
{
    if (readOnlyView_) {
        cancelRecord();
        QDialog::reject();
        return;
    }
    // Every way of closing (button, Esc, title bar) asks before dropping changes; No stays.
    if (isModified() && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true)) return;
    // After a save there is no edit left to drop, so the record is cancelled only when saved_ is
    // false.
    if (!saved_) cancelRecord();
    QDialog::reject();
}

} // namespace widgets
