#include "widgets/LineDialog.h"

#include <QPushButton>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "widgets/FieldBinder.h"

namespace widgets {

LineDialog::LineDialog(db::RecordSet& lineas, QString preguntaCancelar, QWidget* parent)
    : QDialog(parent), campos_(new FieldBinder(&lineas, this)), lineas_(&lineas), preguntaCancelar_(std::move(preguntaCancelar))
{
}

LineDialog::~LineDialog()
{
    // A line still being edited when the dialog goes is dropped; the dialog's editors, going too,
    // no longer follow it.
    QObject::disconnect(lineas_, nullptr, this, nullptr);
    if (lineas_->isOpen() && lineas_->state() != db::RecordSet::State::Browse) lineas_->cancel();
}

void LineDialog::conectaBotones(QPushButton* aceptar, QPushButton* cancelar)
{
    aceptar->setDefault(true);
    connect(campos_, &FieldBinder::edited, this, [this] { cambiado_ = true; });
    connect(campos_, &FieldBinder::refused, this, [](const QString& m) { MensajeAviso(m, true); });
    connect(lineas_, &db::RecordSet::fieldChanged, this, [this](int, int) {
        // Values the rules filled in are shown (not while every editor is being written).
        if (!escribiendo_) campos_->load();
        muestraImportes();
    });
    connect(aceptar, &QPushButton::clicked, this, [this] { Acepta(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

void LineDialog::empieza()
{
    bloqueaImportes();
    campos_->load();
    muestraImportes();
    cambiado_ = false;
    enfocaPrimero();
}

void LineDialog::Nueva()
{
    nuevaLineaDocumento();
    empieza();
}

void LineDialog::Modificar()
{
    if (lineas_->state() == db::RecordSet::State::Browse) lineas_->edit();
    empieza();
}

void LineDialog::ponArticulo(int codigo)
{
    if (codigo <= 0) return;
    if (lineas_->state() == db::RecordSet::State::Browse) lineas_->edit();
    lineas_->setValue(QStringLiteral("ARTCODIGO"), codigo);
    cambiado_ = true;
    campos_->load();
}

bool LineDialog::Acepta()
{
    escribiendo_ = true;
    const bool escrito = campos_->store();
    escribiendo_ = false;
    campos_->load();
    if (!escrito) return false;
    try {
        if (lineas_->state() != db::RecordSet::State::Browse) lineas_->post();
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return false;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
        return false;
    }
    cerrando_ = true;
    accept();
    return true;
}

void LineDialog::done(int r)
{
    if (r != QDialog::Accepted && !cerrando_ && cambiado_ && !MensajePregunta(preguntaCancelar_, 2, true)) return;
    if (r != QDialog::Accepted && lineas_->isOpen() && lineas_->state() != db::RecordSet::State::Browse) lineas_->cancel();
    alCerrar();
    QDialog::done(r);
}

} // namespace widgets
