#include "output/ui/Informe.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RenumberingInsert.h"
#include "output/DModInformes.h"

TfrmInforme::TfrmInforme(QWidget* parent, TDMInformes* modulo) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Informe"));
    if (modulo) dm_ = modulo;
    else AbreDM(usos_, QStringLiteral("DMInformes"), dm_);

    auto* form = new QFormLayout;
    nombre = new QLineEdit(this);
    nombre->setMaxLength(50);
    tipo = new QComboBox(this);
    db::RecordSet& tipos = dm_->TiposInformes();
    for (int r = 0; r < tipos.rowCount(); ++r)
        tipo->addItem(tipos.valueAt(r, tipos.fieldIndex(QStringLiteral("NOMBRE"))).toString(),
                      tipos.valueAt(r, tipos.fieldIndex(QStringLiteral("CODIGO"))));
    ruta = new QLineEdit(this);
    ruta->setMaxLength(255);
    examinar = new QPushButton(QStringLiteral("..."), this);
    auto* rutaRow = new QHBoxLayout;
    rutaRow->addWidget(ruta, 1);
    rutaRow->addWidget(examinar);
    copias = new QSpinBox(this);
    copias->setRange(0, 99);
    serie = new QLineEdit(this);
    serie->setMaxLength(2);
    serieLabel = new QLabel(QStringLiteral("Serie:"), this);
    form->addRow(QStringLiteral("Nombre:"), nombre);
    form->addRow(QStringLiteral("Tipo:"), tipo);
    form->addRow(QStringLiteral("Ruta:"), rutaRow);
    form->addRow(QStringLiteral("Copias:"), copias);
    form->addRow(serieLabel, serie);
    desactivado = new QCheckBox(QStringLiteral("Desactivado"), this);
    agrupado = new QCheckBox(QStringLiteral("Usar en agrupado"), this);
    porDefecto = new QCheckBox(QStringLiteral("Informe por defecto para este tipo"), this);
    enviarCliente = new QCheckBox(QStringLiteral("Enviar al Cliente"), this);
    enviarConductor = new QCheckBox(QStringLiteral("Enviar al Conductor"), this);
    enviarTransportista = new QCheckBox(QStringLiteral("Enviar al Transportista"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox* c : {desactivado, agrupado, porDefecto, enviarCliente, enviarConductor, enviarTransportista}) layout->addWidget(c);
    auto* buttons = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    buttons->addStretch();
    buttons->addWidget(aceptar);
    buttons->addWidget(cancelar);
    layout->addLayout(buttons);

    connect(tipo, &QComboBox::currentIndexChanged, this, &TfrmInforme::actualizaVisibilidad);
    connect(examinar, &QPushButton::clicked, this, [this] {
        const QString actual = ruta->text().trimmed();
        const QString carpeta = actual.isEmpty() ? QString() : QFileInfo(QString(actual).replace(u'\\', u'/')).absolutePath();
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("Informe"), carpeta,
                                                       QStringLiteral("Informes soportados (*.vlr *.rav *.fr3);;Informes Velmora (*.vlr)"));
        if (!f.isEmpty()) ruta->setText(f);
    });
    connect(aceptar, &QPushButton::clicked, this, [this] {
        Guarda();
        guardado_ = true;
        accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    actualizaVisibilidad();
}

TfrmInforme::~TfrmInforme()
{
    if (dm_) dm_->Cancelar();
    CierraDMs(usos_);
}

void TfrmInforme::actualizaVisibilidad()
{
    const int t = tipo->currentData().toInt();
    serieLabel->setVisible(t == 1);
    serie->setVisible(t == 1);
    const bool viajes = t == 12 || t == 13;
    for (QCheckBox* c : {agrupado, enviarCliente, enviarConductor, enviarTransportista}) c->setVisible(viajes);
}

void TfrmInforme::Carga()
{
    db::RecordSet& r = dm_->Informes();
    nombre->setText(r.asString(QStringLiteral("NOMBRE")));
    const int i = tipo->findData(r.value(QStringLiteral("TIPO")).toInt());
    tipo->setCurrentIndex(i);
    ruta->setText(r.asString(QStringLiteral("RUTA")));
    copias->setValue(int(r.asInt(QStringLiteral("COPIAS"))));
    serie->setText(r.asString(QStringLiteral("SERIE")));
    desactivado->setChecked(r.asInt(QStringLiteral("DESACTIVADO")) == 1);
    agrupado->setChecked(r.asInt(QStringLiteral("IMPRIMIRAGRUPADO")) == 1);
    porDefecto->setChecked(r.asInt(QStringLiteral("PORDEFECTO")) == 1);
    enviarCliente->setChecked(r.asInt(QStringLiteral("ENVIARACLIENTE")) == 1);
    enviarConductor->setChecked(r.asInt(QStringLiteral("ENVIARACONDUCTOR")) == 1);
    enviarTransportista->setChecked(r.asInt(QStringLiteral("ENVIARATRANSPORTISTA")) == 1);
    actualizaVisibilidad();
    inicial_.clear();
    escribe();
    inicial_ = r.snapshot();
    guardado_ = false;
}

void TfrmInforme::escribe()
{
    db::RecordSet& r = dm_->Informes();
    auto set = [&r](const char* campo, const QVariant& v) {
        if (r.value(QString::fromLatin1(campo)) != v) r.setValue(QString::fromLatin1(campo), v);
    };
    set("NOMBRE", nombre->text().trimmed().isEmpty() ? QVariant() : QVariant(nombre->text().trimmed()));
    set("TIPO", tipo->currentIndex() >= 0 ? tipo->currentData() : QVariant());
    set("RUTA", ruta->text().trimmed());
    set("COPIAS", copias->value());
    set("SERIE", serie->text().trimmed());
    set("DESACTIVADO", desactivado->isChecked() ? 1 : 0);
    set("IMPRIMIRAGRUPADO", agrupado->isChecked() ? 1 : 0);
    set("PORDEFECTO", porDefecto->isChecked() ? 1 : 0);
    set("ENVIARACLIENTE", enviarCliente->isChecked() ? 1 : 0);
    set("ENVIARACONDUCTOR", enviarConductor->isChecked() ? 1 : 0);
    set("ENVIARATRANSPORTISTA", enviarTransportista->isChecked() ? 1 : 0);
}

bool TfrmInforme::Modificado() const
{
    if (guardado_) return false;
    const_cast<TfrmInforme*>(this)->escribe();
    return !dm_->Informes().changedFields(inicial_).isEmpty();
}

void TfrmInforme::Guarda()
{
    try {
        escribe();
        dm_->GuardarInforme();
    } catch (const db::Refused& e) {
        MensajeError(QStringLiteral("El campo\r\n") + e.message(), true);
    } catch (const db::Error& e) {
        if (db::isDuplicateKey(e)) {
            dm_->ControlaKeyViolation();
        } else if (e.isValidation()) {
            MensajeError(QStringLiteral("El campo\r\n") + e.message(), true);
        } else {
            // Nothing of the failed save stays pending in the module's transaction.
            dm_->Deshace();
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + e.message(), true);
        }
    }
}

bool TfrmInforme::NuevoInforme()
{
    dm_->Informes().append();
    Carga();
    exec();
    return true;
}

bool TfrmInforme::ModificaInforme(int codigo)
{
    db::RecordSet& r = dm_->Informes();
    if (!r.locate({{QStringLiteral("CODIGO"), codigo}})) return false;
    r.edit();
    Carga();
    exec();
    return true;
}

bool TfrmInforme::EliminarInforme(int codigo)
{
    db::RecordSet& r = dm_->Informes();
    if (!r.locate({{QStringLiteral("CODIGO"), codigo}})) return false;
    dm_->EliminarInforme();
    return true;
}

void TfrmInforme::reject()
{
    // Closing by any way (button, Esc, title bar) asks before dropping changes; No stays.
    if (!guardado_ && Modificado() && !MensajePregunta(QStringLiteral("¿Desea salir sin guardar los cambios?"), 2, true)) return;
    dm_->Cancelar();
    QDialog::reject();
}
