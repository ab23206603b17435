#pragma once
// The backup dialog, its progress window and the red confirmation before a restore.
#include <QDate>
#include <QDialog>
#include <functional>
#include <memory>

#include "core/CopiaSeguridad.h"

class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeView;
class QGroupBox;

// "Confirmación de restauración": the yes button wakes after 16 blinks of half a second.
class TFrmBakAvisoRestaurar : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBakAvisoRestaurar(const QDate& fecha, QWidget* parent = nullptr);
    // True when the user pressed "Sí, sobreescribir mis datos".
    static bool MostrarAviso(const QDate& fechaRestaurar, QWidget* parent = nullptr);

    QPushButton* BotonSi() const { return si_; }
    QPushButton* BotonNo() const { return no_; }
    QLabel* Precaucion() const { return precaucion_; }

public slots:
    void Parpadea();

private:
    QLabel* precaucion_;
    QPushButton* si_;
    QPushButton* no_;
    QTimer* timer_;
    int parpadeos_ = 0;
};

// "Creando copia de seguridad" / "Restaurando copia de seguridad": runs the copy or the restore
// once shown, then keeps the final text until "Aceptar".
class TFrmBakBackup : public QDialog {
    Q_OBJECT
public:
    explicit TFrmBakBackup(TParametrosCopia parametros, QWidget* parent = nullptr);
    ~TFrmBakBackup() override;

    void HazBackup(const QString& donde, qint32 bloques);
    void HazRestore(const QString& donde);

    TCopiaSeguridad& Copia() { return *copia_; }
    bool Error() const { return copia_->Error(); }
    bool Cancelado() const { return copia_->Cancelado(); }
    bool Terminado() const { return terminado_; }
    QLabel* TextoPaso() const { return paso_; }
    QProgressBar* Barra() const { return barra_; }
    QPushButton* Boton() const { return boton_; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void Ejecuta();

    std::unique_ptr<TCopiaSeguridad> copia_;
    QLabel* paso_;
    QLabel* animacion_;
    QProgressBar* barra_;
    QPushButton* boton_;
    QString donde_;
    qint32 bloques_ = BloquesSinDividir;
    bool esBackup_ = true;
    bool empezado_ = false;
    bool terminado_ = false;
    QString carpetaActual_;
};

// "Copia de seguridad". Parametros gives the settings of each run (read when it starts), so
// the database password is deciphered only for the run.
class TFrmBakMain : public QDialog {
    Q_OBJECT
public:
    using TParametros = std::function<TParametrosCopia()>;
    // carpetaEmpresa: the company's backup folder ("Copias"), shown first when no folder was
    // chosen before; without it the "Copias" folder of the data folder.
    TFrmBakMain(TParametros parametros, bool esNube, platform::Registry* usuario, QWidget* parent = nullptr,
                const QString& carpetaEmpresa = QString());

    // Free and total space of the volume holding a folder, in KB; 0 on any error.
    static qint64 EspDisp(const QString& unidad);
    static qint64 EspTot(const QString& unidad);

    // How a run's window is shown (modal by default); tests replace it.
    std::function<void(TFrmBakBackup&)> MuestraProgreso;
    // The program's connections around a restore, and what follows a restore that ended well.
    std::function<void()> CierraConexiones;
    std::function<void()> ReabreConexiones;
    std::function<void(const TCopiaSeguridad&)> TrasRestaurar;

    QString CarpetaSeleccionada() const;
    void SeleccionaCarpeta(const QString& carpeta);
    QCheckBox* Registro() const { return registro_; }
    QCheckBox* CarpetaPorCopia() const { return porCopia_; }
    QPushButton* BotonCrear() const { return crear_; }
    QPushButton* BotonRestaurar() const { return restaurar_; }
    QLabel* UltimaCopia() const { return ultima_; }
    QGroupBox* Dispositivo() const { return dispositivo_; }
    // The backup password, typed twice: stored when a copy starts (the copy then uses it), used
    // only for that run by a restore.
    QLabel* EstadoClave() const { return estadoClave_; }
    QLineEdit* ClaveNueva() const { return claveNueva_; }
    QLineEdit* ClaveConfirmacion() const { return claveConfirmacion_; }

public slots:
    void CrearCopia();
    void RestaurarCopia();
    void NuevaCarpeta();
    void RefrescaUnidad();

private:
    void MuestraUltimaCopia();
    // The run's settings with the password typed in the window (stored first for a copy);
    // empty (the reason shown) when they cannot be read or there is no password.
    std::optional<TParametrosCopia> Prepara(bool copia);
    void MuestraEstadoClave();

    TParametros parametros_;
    bool esNube_;
    platform::Registry* usuario_;
    QGroupBox* dispositivo_;
    QComboBox* unidades_;
    QTreeView* carpetas_;
    QFileSystemModel* modelo_;
    QLabel* ruta_;
    QPushButton* nueva_;
    QLabel* total_;
    QLabel* libre_;
    QCheckBox* registro_;
    QCheckBox* porCopia_;
    QLabel* ultima_;
    QLabel* estadoClave_;
    QLineEdit* claveNueva_;
    QLineEdit* claveConfirmacion_;
    QPushButton* crear_;
    QPushButton* restaurar_;
};

// Installs the opener of the main menu's "Copia de seguridad" (component FrmBakMain).
void InstalaVentanaCopiaSeguridad();

// The company's accounting as the copies see it, installed by the program: the accounting
// databases it keeps, copied and restored with the transport database (the local one); the
// office's own one it only posts to, which no copy holds (another program's); and the re-link,
// after a restore, of the documents whose entries the ledger kept (told `aviso` first).
class TContextoSesion;
struct TContabilidadCopias {
    std::function<QList<TBaseCopia>(TContextoSesion&)> Propias;
    std::function<QString(TContextoSesion&)> Ajena;
    std::function<void(TContextoSesion&, const QString& aviso, QWidget* padre)> Reenlaza;
};
void InstalaContabilidadCopias(TContabilidadCopias contabilidad);
const TContabilidadCopias& ContabilidadCopias();
// What a restore tells about the ledger when it did not come back with the transport database
// (`ajena`: another program's, named; else ours, left out of an older copy `propia`); empty when
// it came back or there is none.
QString AvisoContabilidadRestaurada(const QString& ajena, const QList<TBaseCopia>& propias, const QStringList& restauradas,
                                    const QDate& fechaCopia);
