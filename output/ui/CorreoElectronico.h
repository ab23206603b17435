#pragma once
// "Correo electrónico": the one window through which a printout, a record's documents or any
// file leave by e-mail. Callers fill the account, recipients, subject, attachments and the
// record the message is about, and call Enviar, which follows the account's channel.
#include "output/VelMultiprintClasses.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;
class QToolBar;
class QToolButton;
class TContextoSesion;
class TMRUList;
struct TRutasDocumentos;

// Address searches behind "Clientes", "Transportistas" and "Conductores": the chosen contact's
// e-mail, or nothing when the user cancelled. preset: customer or carrier shown first (0: none).
class IBuscadorDirecciones {
public:
    enum class Tipo { Clientes, Transportistas, Conductores };
    virtual ~IBuscadorDirecciones() = default;
    virtual std::optional<QString> Busca(Tipo tipo, int preset, QWidget* parent) = 0;
};
// The searches installed by the program (not owned); nullptr restores the built-in lists.
void InstalaBuscadorDirecciones(IBuscadorDirecciones* buscador);
// The search of one kind only; the other kinds keep theirs.
void InstalaBuscadorDirecciones(IBuscadorDirecciones::Tipo tipo, IBuscadorDirecciones* buscador);

class TfrmCorreoElectronico : public QDialog {
    Q_OBJECT
public:
    // general: the company's general account (EmailConfigGeneral); rutas: the company's
    // document folders, for the related-document buttons.
    TfrmCorreoElectronico(TContextoSesion& sesion, const TEmailConfig& general, const TRutasDocumentos& rutas,
                          QWidget* parent = nullptr);
    ~TfrmCorreoElectronico() override;

    TEmailConfig EmailConfigParams;
    QString OrigenTabla;
    QString OrigenID1, OrigenID2, OrigenID3, OrigenID4;
    int CliCodigo = 0;
    int TransCodigo = 0;
    QString CurrentSearching = QStringLiteral("clientes");
    QStringList AdjuntosTemporales;
    bool EnvioCorrecto = false;

    // Attachments (full paths) in order; the window shows their names and sizes.
    QStringList& lstAnexos() { return anexos_; }
    // The name the recipient sees of an attachment (by its path), when not the file's own.
    QHash<QString, QString> NombresAnexos;
    void RefrescaAnexos();

    QComboBox* cbPara() const { return para_; }
    QComboBox* cbCC() const { return cc_; }
    QComboBox* cbCCO() const { return cco_; }
    QLineEdit* edtAsunto() const { return asunto_; }
    QTextEdit* redtMensaje() const { return mensaje_; }

    // Sends by EmailConfigParams.EmailTipoEnvio: "MAPI" and "OUTL" hand the message to the
    // desktop's client; any other (or none) shows this window, which sends by SMTP.
    void Enviar();
    void EliminarAdjuntosTemporales();

    // How the "IMAP" channel shows this window (modal by default; tests replace it).
    std::function<int(QDialog*)> muestraModal = [](QDialog* d) { return d->exec(); };

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    enum class Relacionados { Transportista, Conductor, Facturas };
    void aceptar();
    void adjuntar();
    QStringList relacionados(Relacionados r) const;
    void anadeRelacionados(Relacionados r);
    void quitaRelacionados(Relacionados r);
    void buscaDireccion(IBuscadorDirecciones::Tipo tipo, QComboBox* destino);
    QStringList cuerpo() const;
    QToolButton* botonDireccion(const QString& texto, QComboBox* destino);
    void muestraAviso(const QString& texto, bool error);
    bool adjuntosPresentes();

    TContextoSesion& sesion_;
    std::unique_ptr<TRutasDocumentos> rutas_;
    std::unique_ptr<TMRUList> mru_;
    QStringList anexos_;
    QComboBox* para_;
    QComboBox* cc_;
    QComboBox* cco_;
    QLineEdit* asunto_;
    QTextEdit* mensaje_;
    QToolBar* formato_;
    QListWidget* soloNombres_;
    QLabel* tamano_;
    QPushButton* docsTransportista_;
    QPushButton* quitaTransportista_;
    QPushButton* docsConductor_;
    QPushButton* quitaConductor_;
    QPushButton* docsFacturas_;
    QPushButton* quitaFacturas_;
};
