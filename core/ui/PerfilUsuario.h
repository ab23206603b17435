#pragma once
// "Perfil de usuario": the logged-in user's profile of the current company.
#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TContextoSesion;
class TdmSeguridadUserConfig;

namespace widgets {
class TVelEditComboButton;
}

class TfrmSeguridadUserConfig : public QDialog {
    Q_OBJECT
public:
    // The profile row must be open (TdmSeguridadUserConfig::Abre).
    TfrmSeguridadUserConfig(TdmSeguridadUserConfig& perfil, QWidget* parent = nullptr);

    static inline const QString kPreguntaCancelar = QStringLiteral(
        "Si cancela perderá los cambios que hayan sido introducidos al perfil de usuario.\r\n"
        "¿Está seguro de que desea cancelar?");
    static inline const QString kAsuntoPrueba = QStringLiteral("Velmora: Prueba de correo");

    QTabWidget* paginas;
    // The branch, from the shared branches lookup.
    widgets::TVelEditComboButton* delegacion;
    QLineEdit* email;
    QLineEdit* telefono;
    QCheckBox* verAgenda;
    QComboBox* agendaFiltro;
    QSpinBox* agendaDesde;
    QSpinBox* agendaHasta;
    QComboBox* zoom;
    QLineEdit* rutaSubida;
    QComboBox* viajeModo;
    // Grid options: partly checked is the company's value (null).
    QCheckBox* seleccionCasillas;
    QCheckBox* seleccionPermanente;
    QCheckBox* sumaSeleccion;
    QCheckBox* filtroSeleccionados;
    // Trip grid styles (overdue date, invoiced, partly invoiced, pending valuation): text colour,
    // background colour and font style; the first item of each (empty) is the default.
    struct EstiloViaje {
        QComboBox* color;
        QComboBox* fondo;
        QComboBox* fuente;
    };
    EstiloViaje estilos[4];
    QCheckBox* usarEmpresa;
    QLabel* etiquetaTipo;
    QComboBox* tipoEnvio;
    QCheckBox* html;
    QWidget* panelServidor;
    QLineEdit* smtpServidor;
    QLineEdit* smtpPuerto;
    QComboBox* smtpSeguridad;
    QLineEdit* smtpUsuario;
    QLineEdit* smtpClave;   // empty keeps the stored password
    QLineEdit* imapServidor;
    QLineEdit* imapPuerto;
    QComboBox* imapSeguridad;
    QLineEdit* imapUsuario;
    QLineEdit* imapClave;   // empty keeps the stored password
    QLineEdit* imapCarpeta;
    QLineEdit* nombreRemitente;
    QPushButton* probar;
    QPlainTextEdit* firma;
    QPushButton* aceptar;
    QPushButton* cancelar;

    // Shows or hides the sending fields by the use-company-account flag and the sending type.
    void AplicaVisibilidad();
    // Sends the test message with the account of the form; true when it was sent.
    bool EnviaPrueba();

    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void enlaza(QLineEdit* e, const QString& campo, bool numero = false);
    void enlaza(QComboBox* c, const QString& campo);
    void enlaza(QCheckBox* c, const QString& campo);
    void enlazaOpcion(QCheckBox* c, const QString& campo);
    void enlazaClave(QLineEdit* e, const QString& campo);
    void enlazaColor(QComboBox* c, const QString& campo);
    void guardaDelegacion();
    bool puedeCerrar();

    TdmSeguridadUserConfig& perfil_;
    bool cargando_ = false;
};
