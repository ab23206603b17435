#pragma once
// "Configuración de la empresa": every setting of one EMPRESAS row, in tabs, over TDMEmpresa.
// The editors are built from one table of column, caption, kind and place.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

#include "core/ModulosDatos.h"
#include "widgets/EditWindow.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class TContextoSesion;
class TDMEmpresa;
class TDMInformes;
class TEmpresaActual;

class TfrmEmpresa : public widgets::EditWindow {
    Q_OBJECT
public:
    // Uses the shared company module of the program's session (or the one given).
    explicit TfrmEmpresa(QWidget* parent = nullptr, TDMEmpresa* modulo = nullptr);
    ~TfrmEmpresa() override;

    // Opens the window's data on a new company / on that company in edit mode; the caller then
    // shows it modally.
    void NuevaEmpresa();
    void ModificarEmpresa(int codigo);

    TDMEmpresa& Modulo() { return *dm_; }
    // The editor of a column (line edit, memo, check box, combo box, date, lookup control).
    QWidget* Editor(const QString& columna) const { return editores_.value(columna.toUpper()); }
    // Every column bound to an editor, in the order the window creates them.
    const QStringList& Columnas() const { return columnas_; }
    // A group box by its page path and title ("Transportes/Configuración|Configuración").
    QGroupBox* Grupo(const QString& clave) const { return grupos_.value(clave); }

    QTabWidget* paginas;
    QLabel* logotipo;
    QPushButton* abrirLogotipo;
    QLabel* ejemploFactura;
    QLabel* tituloEjemploSubcuenta;
    QLabel* ejemploSubcuenta;
    QLineEdit* restante;
    QPushButton* crearRegistro;
    QTableWidget* actividades;
    QTableWidget* modelos;
    QPushButton *nuevoModelo, *modificarModelo, *eliminarModelo;
    QPushButton *probarGeneral, *probarTrafico, *probarFacturacion;
    // "Conexión y certificados..." of the SII page (hidden when the program installs no window).
    QPushButton* conexionSII;

    // Run after every successful save with the saved company's code. Windows not given their own
    // reload the current company through the loader linked by EnlazaEmpresaActual (when the saved
    // company is the current one), then the main data module's company list.
    std::function<void(int)> AlGuardar;
    static void EnlazaEmpresaActual(TEmpresaActual* actual);
    static void RecargaEmpresa(int codigo);

    // Opens the report model window on the edited company's models: a new model (code -1) or
    // the model of that code, modally. Installed by the program (the window lives above this
    // library).
    static std::function<void(QWidget*, TDMInformes&, int)>& EditorModelo();

    // Certificate names offered by "Certificado:" (the user's personal certificates: the PKCS#12
    // files of the SII's certificate store), installed by the program; none leaves the list empty.
    static std::function<QStringList()>& Certificados();
    // The SII's connection window (test server, trusted roots, certificate import), installed by
    // the program: the display name of the certificate imported there, empty when none.
    static std::function<QString(QWidget*)>& ConexionSII();
    // Shows it; a certificate imported becomes the company's ("Certificado:").
    void AbreConexionSII();

    // Loads a logo file: JPEG only; anything else empties the logo and tells why.
    void CargaLogotipo(const QString& fichero);
    // Creates the audit-log database on the session's database server.
    void CreaBaseDatosRegistro();
    // Texts of the two examples, from the values on screen.
    void ActualizaEjemploFactura();
    void ActualizaEjemploSubcuenta();
    void ActualizaVisibilidadCorreo();
    void ActualizaComisiones();
    void ActualizaIgnorarCarga();
    void RellenaModelos();
    void RellenaActividades();
    // Opens the test mail window of an account: 0 general, 1 traffic, 2 billing.
    void ProbarCorreo(int cuenta);

protected:
    void saveRecord() override;
    void cancelRecord() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void construye();
    QWidget* pagina(const QString& ruta);
    QGroupBox* grupo(const QString& ruta, const QString& titulo, int lado = -1);
    void muestraCalculados();
    void muestraLogotipo();
    void abre();
    QString valorClave(const QString& columna) const;

    TListaDM usos_;
    TDMEmpresa* dm_ = nullptr;
    std::unique_ptr<TDMInformes> informes_;
    QHash<QString, QWidget*> editores_;
    QHash<QString, QWidget*> paginas_;
    QHash<QString, QGroupBox*> grupos_;
    QHash<QString, QLineEdit*> claves_;
    QStringList columnas_;
    QList<std::function<void()>> relistas_;
    QHash<QString, QList<class QVBoxLayout*>> pilas_;
    QSet<QString> unaColumna_;
    bool rellenando_ = false;
};

// Opens the settings of that company modally (the current one from the main window's menu);
// a code of 0 opens a new company.
void AbreConfiguracionEmpresa(QWidget* parent, int codigo);
