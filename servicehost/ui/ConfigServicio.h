#pragma once
// The settings window of a connection service (one program per service, told apart by
// TParametrosEditorServicio): general options and one tab per company.
#include <QDialog>
#include <QStringList>

#include "servicehost/EditorConfigServicio.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabBar;
class QToolButton;

namespace servicehost {

class TfrmServicioConfig : public QDialog {
    Q_OBJECT
public:
    // Reads the service's settings from `config` (kept for the save).
    TfrmServicioConfig(TConfig& config, const TParametrosEditorServicio& parametros, QWidget* parent = nullptr);

    // "&Aceptar": checks the numbers, writes everything and closes; a wrong number or a failed
    // write is shown in a box and the window stays open. True when written.
    bool Aceptar();
    // The new-company and remove-company buttons.
    void EmpresaNueva();
    void EmpresaEliminar();

    QTabBar* Empresas() const { return tabs_; }
    // An edit by its name (edtLogFichero, edtFrecuencia, edtWSURLProduccion, edtWSURLPruebas,
    // edtWSFicheroCA, edtEsperaMaximaReconexion, edtPlazoRevision, edtWSUserLogin, edtBDCodigoEmpresa...).
    QLineEdit* Edit(const QString& nombre) const;
    QCheckBox* WSTest() const { return wsTest_; }
    QComboBox* NivelRegistro() const { return nivelRegistro_; }
    QComboBox* NivelEventos() const { return nivelEventos_; }

private:
    void guardaActual();
    void muestra(int indice);
    QLineEdit* nuevoEdit(const QString& nombre);

    TConfig* config_;
    TConfigEditor datos_;
    QStringList codigos_;   // "Cód. empresa" as typed, per company
    int actual_ = -1;
    bool cargando_ = false;
    QTabBar* tabs_;
    QLineEdit *logFichero_, *frecuencia_, *caducidad_, *eliminacion_;
    QLineEdit *urlProduccion_, *urlPruebas_, *ficheroCA_, *esperaMaxima_, *plazoRevision_;
    QComboBox *nivelRegistro_, *nivelEventos_;
    QLineEdit *wsUser_, *wsPassword_, *wsOrganizacion_;
    QCheckBox* wsTest_;
    QLineEdit *bdFichero_, *bdUsuario_, *bdContrasena_, *bdServidor_, *bdRuta_, *bdCodigo_;
};

// The program of one service's settings editor: opens the machine hive's store, shows the window
// and returns when it closes.
int EjecutaEditorServicio(int argc, char** argv, const TParametrosEditorServicio& parametros);

} // namespace servicehost
