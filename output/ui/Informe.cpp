/*
 * Edits one report model in a window whose fields work on columns of the models module's record
 * set. NuevoInforme and ModificaInforme put the record in append or edit state, then call start
 * and exec; the overrides pass saving, undoing and cancelling on to the module. The selected kind
 * decides which of the optional fields can be seen.
 */
#include "output/ui/Informe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "core/Mensajes.h"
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
    setRecords(&dm_->Informes());
    fields().trimText = true;

    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 50);
    tipo = addChoice(QStringLiteral("Tipo:"), QStringLiteral("TIPO"), dm_->TiposInformes(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    examinar = new QPushButton(QStringLiteral("..."), this);
    ruta = addText(QStringLiteral("Ruta:"), QStringLiteral("RUTA"), 255, examinar);
    copias = addNumber(QStringLiteral("Copias:"), QStringLiteral("COPIAS"), 0, 99);
    serie = addText(QStringLiteral("Serie:"), QStringLiteral("SERIE"), 2);
    // The row's label is made along with the field, so it is fetched from the form in order to
    // hide both together.
    serieLabel = qobject_cast<QLabel*>(form()->labelForField(serie));
    desactivado = addCheck(QStringLiteral("Desactivado"), QStringLiteral("DESACTIVADO"));
    agrupado = addCheck(QStringLiteral("Usar en agrupado"), QStringLiteral("IMPRIMIRAGRUPADO"));
    porDefecto = addCheck(QStringLiteral("Informe por defecto para este tipo"), QStringLiteral("PORDEFECTO"));
    enviarCliente = addCheck(QStringLiteral("Enviar al Cliente"), QStringLiteral("ENVIARACLIENTE"));
    enviarConductor = addCheck(QStringLiteral("Enviar al Conductor"), QStringLiteral("ENVIARACONDUCTOR"));
    enviarTransportista = addCheck(QStringLiteral("Enviar al Transportista"), QStringLiteral("ENVIARATRANSPORTISTA"));

    connect(tipo, &QComboBox::currentIndexChanged, this, &TfrmInforme::actualizaVisibilidad);
    connect(examinar, &QPushButton::clicked, this, [this] {
        const QString actual = ruta->text().trimmed();
        // Backslashes become slashes, on a copy, so that QFileInfo can split the path on platforms
        // where they are no separators: Informes\a.vlr is read as Informes/a.vlr and the dialog
        // starts in the Informes folder.
        const QString carpeta = actual.isEmpty() ? QString() : QFileInfo(QString(actual).replace(u'\\', u'/')).absolutePath();
        const QString fichero = Dialogos().openFileName(QStringLiteral("Informe"), carpeta,
                                                        QStringLiteral("Informes soportados (*.vlr *.rav *.fr3);;Informes Velmora (*.vlr)"));
        if (!fichero.isEmpty()) ruta->setText(fichero);
    });
    // The slot runs only on later changes of kind, so the starting state is applied here.
    actualizaVisibilidad();
}

TfrmInforme::~TfrmInforme()
{
    // A pending append or edit is cancelled before the module is let go, since a module passed in
    // outlives this window.
    if (dm_) dm_->Cancelar();
    CierraDMs(usos_);
}

void TfrmInforme::actualizaVisibilidad()
{
    // Kind 1 shows the series, kinds 12 and 13 the grouping and sending flags, and other kinds
    // neither. Hiding a field leaves its value as it is.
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
        MensajeError(refusedPrefix + e.message(), true);
        return true;
    }
    return false;
}

void TfrmInforme::rollBack() { dm_->Deshace(); }

void TfrmInforme::cancelRecord() { dm_->Cancelar(); }

// The result is true even when the user cancels, so it does not tell whether a model was saved.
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
    // The module's delete takes no number, so locate must first make the wanted record current.
    dm_->EliminarInforme();
    return true;
}
