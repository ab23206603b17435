#pragma once
// "Configurador Velmora": the folders of one company or of all, written to the database.
#include <QDialog>
#include <QList>

#include "setup/Configurador.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}

namespace setup {

class TfrmConfiguradorPrincipal : public QDialog {
    Q_OBJECT
public:
    // `conexion` may be closed (the connection failed): the company list is then empty and
    // "Configurar" reports the database's error.
    explicit TfrmConfiguradorPrincipal(db::Connection& conexion, QWidget* parent = nullptr);

    // "Configurar": writes the folders and reports the result in a box. True when written.
    bool Configurar();
    // What the window would write.
    TRutasConfigurador Rutas() const;

    QComboBox* Empresa() const { return empresa_; }
    QLineEdit* DocRuta() const { return docRuta_; }
    QLineEdit* BakRutaLocal() const { return bakRutaLocal_; }
    QLineEdit* BakRutaUNC() const { return bakRutaUNC_; }
    QLineEdit* InfRuta() const { return infRuta_; }
    QCheckBox* Sustituir() const { return sustituir_; }
    // Opens "Opciones del programa".
    QPushButton* OpcionesPrograma() const { return opciones_; }

private:
    void eligeCarpeta(QLineEdit* edit);

    db::Connection* conexion_;
    QComboBox* empresa_;
    QLineEdit *docRuta_, *bakRutaLocal_, *bakRutaUNC_, *infRuta_;
    QCheckBox* sustituir_;
    QPushButton* opciones_;
};

} // namespace setup
