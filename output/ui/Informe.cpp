#include "output/ui/Informe.h"

#include <QCheckBox>
#include <QComboBox>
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

TfrmInforme::TfrmInforme(QWidget* parent, TDMInformes* modulo) : widgets::EditWindow(parent)
{
    setWindowTitle(QStringLiteral("Informe"));
    if (modulo) dm_ = modulo;
    else AbreDM(usos_, QStringLiteral("DMInformes"), dm_);
    // As the model window always did: a failed save is told and the window closes.
    closeOnFailedSave = true;
    refusedPrefix = QStringLiteral("El campo\r\n");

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
    form()->addRow(QStringLiteral("Nombre:"), nombre);
    form()->addRow(QStringLiteral("Tipo:"), tipo);
    form()->addRow(QStringLiteral("Ruta:"), rutaRow);
    form()->addRow(QStringLiteral("Copias:"), copias);
    form()->addRow(serieLabel, serie);
    desactivado = new QCheckBox(QStringLiteral("Desactivado"), this);
    agrupado = new QCheckBox(QStringLiteral("Usar en agrupado"), this);
    porDefecto = new QCheckBox(QStringLiteral("Informe por defecto para este tipo"), this);
    enviarCliente = new QCheckBox(QStringLiteral("Enviar al Cliente"), this);
    enviarConductor = new QCheckBox(QStringLiteral("Enviar al Conductor"), this);
    enviarTransportista = new QCheckBox(QStringLiteral("Enviar al Transportista"), this);

    setRecords(&dm_->Informes());
    widgets::FieldBinder& f = fields();
    f.bind(nombre, QStringLiteral("NOMBRE"));
    f.bind(tipo, QStringLiteral("TIPO"));
    f.bind(ruta, QStringLiteral("RUTA"));
    f.bind(copias, QStringLiteral("COPIAS"));
    f.bind(serie, QStringLiteral("SERIE"));
    const std::pair<QCheckBox*, const char*> marcas[] = {
        {desactivado, "DESACTIVADO"}, {agrupado, "IMPRIMIRAGRUPADO"}, {porDefecto, "PORDEFECTO"},
        {enviarCliente, "ENVIARACLIENTE"}, {enviarConductor, "ENVIARACONDUCTOR"}, {enviarTransportista, "ENVIARATRANSPORTISTA"}};
    for (const auto& [casilla, campo] : marcas) {
        body()->addWidget(casilla);
        f.bind(casilla, QString::fromLatin1(campo));
    }

    connect(tipo, &QComboBox::currentIndexChanged, this, &TfrmInforme::actualizaVisibilidad);
    connect(examinar, &QPushButton::clicked, this, [this] {
        const QString actual = ruta->text().trimmed();
        const QString carpeta = actual.isEmpty() ? QString() : QFileInfo(QString(actual).replace(u'\\', u'/')).absolutePath();
        const QString fichero = Dialogos().openFileName(QStringLiteral("Informe"), carpeta,
                                                        QStringLiteral("Informes soportados (*.vlr *.rav *.fr3);;Informes Velmora (*.vlr)"));
        if (!fichero.isEmpty()) ruta->setText(fichero);
    });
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

void TfrmInforme::saveRecord() { dm_->GuardarInforme(); }

bool TfrmInforme::handleSaveError(const db::Error& e)
{
    if (db::isDuplicateKey(e)) {
        dm_->ControlaKeyViolation();
        return true;
    }
    if (e.isValidation()) {
        MensajeError(QStringLiteral("El campo\r\n") + e.message(), true);
        return true;
    }
    return false;
}

void TfrmInforme::rollBack() { dm_->Deshace(); }

void TfrmInforme::cancelRecord() { dm_->Cancelar(); }

bool TfrmInforme::NuevoInforme()
{
    dm_->Informes().append();
    start();
    exec();
    return true;
}

bool TfrmInforme::ModificaInforme(int codigo)
{
    db::RecordSet& r = dm_->Informes();
    if (!r.locate({{QStringLiteral("CODIGO"), codigo}})) return false;
    r.edit();
    start();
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
