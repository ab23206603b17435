#include "widgets/EditWindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"

namespace widgets {

EditWindow::EditWindow(QWidget* parent)
    : QDialog(parent), aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)), form_(new QFormLayout), body_(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    body_->addLayout(form_);
    layout->addLayout(body_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);
    aceptar->setDefault(true);
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (save() || closeOnFailedSave) {
            saved_ = true;
            accept();
        }
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

EditWindow::~EditWindow() = default;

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
    duplicateText = module->Descripcion().avisoDuplicado;
    setRecords(&module->Registro());
}

void EditWindow::start()
{
    binder_->load();
    // Written once so that an editor's own form of a value (null for empty) is no change.
    binder_->store();
    initial_ = records_->snapshot();
    saved_ = false;
}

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
    if (!binder_->store()) return false;
    try {
        saveRecord();
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(refusedPrefix + e.message(), true);
        return false;
    } catch (const db::Error& e) {
        if (handleSaveError(e)) return false;
        rollBack();
        const QString text = TextoErrorBaseDatos(e, duplicateText);
        if (e.isUniqueViolation() || e.isValidation() || e.isLockConflict()) MensajeAviso(text, true);
        else MensajeError(text, true);
        return false;
    }
    initial_ = records_->snapshot();
    emit saved();
    return true;
}

void EditWindow::cancelRecord()
{
    if (module_) module_->Cancelar();
    else if (records_ && (records_->state() == db::RecordSet::State::Edit || records_->state() == db::RecordSet::State::Insert))
        records_->cancel();
}

void EditWindow::reject()
{
    // Every way of closing (button, Esc, title bar) asks before dropping changes; No stays.
    if (isModified() && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true)) return;
    if (!saved_) cancelRecord();
    QDialog::reject();
}

} // namespace widgets
