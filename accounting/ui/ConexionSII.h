#pragma once
// "Conexión con el SII": the tax agency's test server and the extra trusted roots of this
// installation (section SII of the configuration store), and the certificate store of the user,
// into which a company's PKCS#12 certificate is imported with its password.
#include <QDialog>

#include "accounting/sii/AEATSII.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace sii {

class TfrmConexionSII : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConexionSII(TAlmacenCertificados almacen = TAlmacenCertificados::DelUsuario(), QWidget* parent = nullptr);

    QLineEdit* servidorPruebas;
    QLineEdit* certificadosCA;
    QPushButton* elegirCA;
    QListWidget* certificados;   // display names of the store
    QLineEdit* fichero;          // the PKCS#12 file to import
    QPushButton* elegirFichero;
    QLineEdit* clave;            // its password
    QPushButton* importar;
    QPushButton* aceptar;
    QPushButton* cancelar;

    // The display name of the last certificate imported (empty: none).
    QString CertificadoImportado;

    // Imports the file with the password typed; tells the outcome. True when imported.
    bool Importa();
    // Stores the server and the roots; on a wrong value tells why and stays open.
    void accept() override;

private:
    void refresca();
    TAlmacenCertificados almacen_;
    QString servidorLeido_, caLeido_;
};

// The company settings' SII button: shows the window; the certificate imported, if any.
QString MuestraConexionSII(QWidget* parent);

} // namespace sii
