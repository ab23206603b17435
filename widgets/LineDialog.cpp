/*
 * Edits one record of a line record set through bound editors, from opening to posting or
 * cancelling. A derived dialog calls botonera() before conectaBotones(), binds its editors with
 * vincula(), and is then started with Nueva() or Modificar(), both ending in empieza(). Editors
 * write into the record through campos_, and field changes in the record come back as reloaded
 * editors and amount labels. Acepta() stores, posts and closes, while rejecting passes through
 * done(), which may ask first and cancels a pending edit. The article searches live in a table
 * shared by all dialogs, keyed by clase.
 */
#include "widgets/LineDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/DModCatalogo.h"
#include "core/Enganches.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "widgets/FieldBinder.h"

namespace widgets {

namespace {

// Held in a function-local static, so the table exists by the first call even if that comes during
// static initialisation.
QHash<QString, LineDialog::BusquedaArticulo>& busquedas()
{
    static QHash<QString, LineDialog::BusquedaArticulo> b;
    return b;
}

} // namespace

// The search is copied here, so a later instalaBusqueda() affects only dialogs built afterwards.
LineDialog::LineDialog(db::RecordSet& lineas, const char* clase, std::function<void()> nuevaLinea, QString preguntaCancelar,
                       QWidget* parent)
    : QDialog(parent), campos_(new FieldBinder(&lineas, this)), lineas_(&lineas), nuevaLinea_(std::move(nuevaLinea)),
      preguntaCancelar_(std::move(preguntaCancelar)), busqueda_(busquedas().value(QString::fromLatin1(clase)))
{
}

void LineDialog::instalaBusqueda(const char* clase, BusquedaArticulo busca)
{
    const QString nombre = QString::fromLatin1(clase);
    enganches::Marca(nombre + QStringLiteral("::InstalaBusquedaArticulo"), bool(busca));
    if (busca) busquedas().insert(nombre, std::move(busca));
    else busquedas().remove(nombre);
}

LineDialog::BusquedaArticulo LineDialog::busquedaDe(const char* clase)
{
    return busquedas().value(QString::fromLatin1(clase));
}

QHBoxLayout* LineDialog::botonera()
{
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(aceptar);
    fila->addWidget(cancelar);
    return fila;
}

void LineDialog::conectaBusqueda(QToolButton* boton, QLineEdit* referencia)
{
    boton->setVisible(bool(busqueda_));
    connect(boton, &QToolButton::clicked, this, [this, referencia] {
        if (busqueda_) ponArticulo(busqueda_(this, referencia->text()));
    });
}

void LineDialog::alDobleClic(std::initializer_list<QWidget*> editores, std::function<void(QObject*)> accion)
{
    // A second call adds its editors but replaces the action for the earlier ones too.
    accionDobleClic_ = std::move(accion);
    for (QWidget* w : editores) {
        dobleClic_.append(w);
        w->installEventFilter(this);
    }
}

bool LineDialog::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick && accionDobleClic_ && dobleClic_.contains(qobject_cast<QWidget*>(o)))
        accionDobleClic_(o);
    // The double click is still passed on, so the editor also gets its normal handling.
    return QDialog::eventFilter(o, e);
}

QString LineDialog::importeTexto(const db::RecordSet& r, const char* campo)
{
    const QString c = QString::fromLatin1(campo);
    if (!r.isOpen() || r.isEmpty() || r.isNull(c)) return QString();
    return FormateaImporte(r.asCurrency(c), 2);
}

LineDialog::~LineDialog()
{
    // A line still being edited when the dialog goes is dropped; the dialog's editors, going too,
    // no longer follow it.
    QObject::disconnect(lineas_, nullptr, this, nullptr);
    // lineas_ is not owned but is used here, so the record set must outlive the dialog.
    if (lineas_->isOpen() && lineas_->state() != db::RecordSet::State::Browse) lineas_->cancel();
}

void LineDialog::conectaBotones()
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

void LineDialog::muestraImportesEn(QLabel* subtotal, QLabel* importe)
{
    subtotal_ = subtotal;
    importe_ = importe;
}

void LineDialog::muestraImportes()
{
    if (subtotal_) subtotal_->setText(importeTexto(*lineas_, "SUBTOTAL"));
    if (importe_) importe_->setText(importeTexto(*lineas_, "IMPORTE"));
}

void LineDialog::enfocaEn(std::initializer_list<QWidget*> editores)
{
    primeros_ = QList<QWidget*>(editores);
}

void LineDialog::vincula(std::initializer_list<Campo> campos)
{
    for (const Campo& c : campos) {
        const QString campo = QString::fromLatin1(c.campo);
        if (auto* e = qobject_cast<QLineEdit*>(c.editor)) {
            // A decimales of 0 still binds an amount; only a negative value, such as the default
            // -1, binds the line edit as a plain field.
            if (c.decimales >= 0) campos_->bindMoney(e, campo, c.decimales);
            else campos_->bind(e, campo);
        } else if (auto* e = qobject_cast<QComboBox*>(c.editor)) {
            campos_->bind(e, campo);
        } else if (auto* e = qobject_cast<QCheckBox*>(c.editor)) {
            campos_->bind(e, campo, 1, 0);
        } else if (auto* e = qobject_cast<QDateEdit*>(c.editor)) {
            campos_->bind(e, campo);
        } else if (auto* e = qobject_cast<QPlainTextEdit*>(c.editor)) {
            campos_->bind(e, campo);
        }
    }
}

bool LineDialog::intenta(const std::function<void()>& cambio)
{
    try {
        cambio();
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
    return true;
}

void LineDialog::empieza()
{
    bloqueaImportes();
    campos_->load();
    muestraImportes();
    // Cleared after loading, so an edited signal raised while the editors are filled wouldn't
    // count as a change by the user.
    cambiado_ = false;
    // The last editor is the fallback when none qualifies. The loop tests isHidden() rather than
    // isVisible(), which is false for every child until the dialog itself is shown.
    QWidget* primero = primeros_.isEmpty() ? nullptr : primeros_.last();
    for (QWidget* w : primeros_)
        if (w->isEnabled() && !w->isHidden()) {
            primero = w;
            break;
        }
    if (primero) primero->setFocus();
}

void LineDialog::Nueva()
{
    nuevaLinea_();
    empieza();
}

void LineDialog::Modificar()
{
    // A line already being edited or inserted is carried on as it is.
    if (lineas_->state() == db::RecordSet::State::Browse) lineas_->edit();
    empieza();
}

void LineDialog::ponArticulo(int codigo)
{
    if (codigo <= 0) return;
    if (lineas_->state() == db::RecordSet::State::Browse) lineas_->edit();
    lineas_->setValue(QStringLiteral("ARTCODIGO"), codigo);
    // The code goes straight into the record and not through an editor, so the change is marked
    // here.
    cambiado_ = true;
    campos_->load();
}

bool LineDialog::Acepta()
{
    // While store() runs, a field change must not reload the editors: if writing the first field
    // triggered campos_->load(), the text typed in the second would be replaced by the record's
    // old value before it was stored.
    escribiendo_ = true;
    const bool escrito = campos_->store();
    escribiendo_ = false;
    // Shows the values whose display was held back meanwhile, also when storing failed.
    campos_->load();
    if (!escrito) return false;
    if (!intenta([this] {
            if (lineas_->state() != db::RecordSet::State::Browse) lineas_->post();
        }))
        return false;
    cerrando_ = true;
    accept();
    return true;
}

void LineDialog::done(int r)
{
    // Answering no returns before QDialog::done(), so the dialog stays open with the edit pending.
    // An unchanged line is dropped without asking.
    if (r != QDialog::Accepted && !cerrando_ && cambiado_ && !MensajePregunta(preguntaCancelar_, botonPregunta_, true)) return;
    if (r != QDialog::Accepted && lineas_->isOpen() && lineas_->state() != db::RecordSet::State::Browse) lineas_->cancel();
    alCerrar();
    QDialog::done(r);
}

} // namespace widgets
