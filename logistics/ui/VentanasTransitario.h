#pragma once
// Windows of forwarding: exporters, customs declarations and forwarding files, with the
// dialogs that edit their lines and link declarations and trips to a file.
#include <QDialog>
#include <memory>

#include "db/RecordSet.h"
#include "logistics/Transitario.h"
#include "logistics/TransitarioListados.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace widgets {
class GridView;
class StoredGridLayouts;
class TVelEditComboButton;
}
class TContextoSesion;

namespace logistics {

// ---- exporters ----

class TfrmExportadores : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmExportadores(TDModCatalogo& modulo, QWidget* parent = nullptr);
    QLineEdit* nombre;
    QLineEdit* razonSocial;

protected:
    bool handleSaveError(const db::Error& e) override;
};

class TfrmExportadoresPrincipal : public widgets::CatalogueListWindow {
    Q_OBJECT
public:
    explicit TfrmExportadoresPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);

protected:
    void deleteRecord(const QVariantMap& key) override;
};

// ---- lines with description, amount and VAT rate (inspections, other charges) ----

class TfrmLineaImporte : public QDialog {
    Q_OBJECT
public:
    enum class Clase { Inspeccion, Vario };
    explicit TfrmLineaImporte(Clase clase, QWidget* parent = nullptr);
    QLineEdit* const texto;
    QLineEdit* const importe;
    QLineEdit* const tipoIva;
    void Muestra(const TLineaDua& l);
    TLineaDua Lee(TLineaDua l) const;
    // Closing with the line changed since it was shown asks first.
    void reject() override;

private:
    QString preguntaCancelar_;
    QStringList mostrado_;
};

// ---- customs declarations ----

class TfrmDuas : public QDialog {
    Q_OBJECT
public:
    TfrmDuas(TContextoSesion& sesion, QWidget* parent = nullptr);
    void Nueva();
    bool Modificar(const QString& ano, int codigo);
    TDMDuas& Modulo() { return dm_; }

    QLabel* referencia;
    QDateEdit* fecha;
    QLineEdit* dua;
    // Lookups whose buttons open a new customer / exporter window, then offered in the box.
    widgets::TVelEditComboButton* cliente;
    widgets::TVelEditComboButton* exportador;
    QLineEdit *destinatario, *contenedor, *kilos, *naviera, *circuito, *buque, *bultos, *transitoAno, *transitoCodigo;
    QComboBox* importExport;
    QLineEdit *comision, *solicito, *reconocimiento, *arancel, *ivaDua;
    QCheckBox *comisionIva, *solicitoIva, *reconocimientoIva;
    QTableWidget *inspecciones, *varios;
    QLabel* total;
    QLineEdit *facturaSerie, *facturaAno, *facturaNumero;
    QPushButton *aceptar, *cancelar;

    void NuevaInspeccion();
    void NuevoVario();
    // Opens a new exporter window (or brings the open one to the front).
    void NuevoExportador();
    // Reloads the exporter box, keeping the exporter chosen or else taking `codigo`.
    void RecargaExportadores(int codigo);
    // Opens a new customer window (or brings the open one to the front).
    void NuevoCliente();
    // Reloads the customer box, keeping the customer chosen or else taking `codigo`.
    void RecargaClientes(int codigo);
    // Reads the editors into the declaration and recomputes its totals.
    void LeeEditores();
    void Aceptar();

signals:
    void Guardada(const QString& ano, int codigo);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void muestra();
    void muestraLineas();
    void muestraTotal();
    TContextoSesion* sesion_;
    db::RecordSet clientes_, exportadores_;
    TDMDuas dm_;
    bool guardada_ = false;
    bool cargando_ = false;
    bool modificado_ = false;
};

class TfrmDuasPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmDuasPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    QComboBox* const anos;
    QAction* buscar;
    void FiltraAno();

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

// ---- forwarding files ----

class TfrmTransitarioAnadirDua : public QDialog {
    Q_OBJECT
public:
    TfrmTransitarioAnadirDua(TDMTransitario& dm, QWidget* parent = nullptr);
    QDateEdit *desde, *hasta;
    QTableWidget* rejilla;
    void Refrescar();
    void Aceptar();

private:
    TDMTransitario* dm_;
    QList<TCandidatoDua> candidatos_;
};

class TfrmTransitarioAnadirViaje : public QDialog {
    Q_OBJECT
public:
    TfrmTransitarioAnadirViaje(TDMTransitario& dm, QWidget* parent = nullptr);
    QDateEdit *desde, *hasta;
    QTableWidget* rejilla;
    void Refrescar();
    void Aceptar();

private:
    TDMTransitario* dm_;
    QList<TCandidatoViaje> candidatos_;
};

class TfrmTransitarioVarios : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTransitarioVarios(QWidget* parent = nullptr);
    QComboBox* tipo;
    QLineEdit *descripcion, *importe, *tipoIva, *contenedor, *matricula, *remolque, *chasis, *modelo;
    void Muestra(const TVarioTransitario& v);
    TVarioTransitario Lee(TVarioTransitario v) const;
    // Closing with the concept changed since it was shown asks first (No by default).
    void reject() override;

private:
    QStringList mostrado_;
};

class TfrmTransitario : public QDialog {
    Q_OBJECT
public:
    TfrmTransitario(TContextoSesion& sesion, QWidget* parent = nullptr);
    void nueva();
    bool Modificar(const QString& ano, int codigo);
    TDMTransitario& Modulo() { return dm_; }

    QLabel* referencia;
    // Customer, shipping line and intermediary by code, each button opening its search.
    widgets::TVelEditComboButton *cliente, *naviera, *intermediario;
    QComboBox *collectPrepaid, *bl;
    QLineEdit *buque, *destino;
    QDateEdit* fecha;
    QTableWidget *duas, *viajes, *varios;
    QPushButton *anadirDua, *quitarDua, *anadirViaje, *quitarViaje;
    QLineEdit *flete, *cambio, *thc, *docs, *limpieza, *controlPrecinto;
    QCheckBox *dolares, *thcIva, *docsIva, *limpiezaIva, *controlPrecintoIva;
    QLabel *fleteEuros, *totalFob, *totalDuas, *totalTransporte, *totalVarios, *totalFichero;
    QLineEdit *facturaSerie, *facturaAno, *facturaNumero;
    QPushButton *aceptar, *cancelar;

    void LeeEditores();
    void Aceptar();
    // Re-reads the linked declarations (a declaration was saved elsewhere) and the totals.
    void RefrescaDuas();
    bool Modificado() const { return modificado_; }
    void QuitaDuaActual();
    void QuitaViajeActual();
    void NuevoVario();

signals:
    void Guardado(const QString& ano, int codigo);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void muestra();
    void muestraListas();
    void muestraTotales();
    TContextoSesion* sesion_;
    db::RecordSet clientes_, navieras_, intermediarios_;
    TDMTransitario dm_;
    bool guardado_ = false;
    bool cargando_ = false;
    bool modificado_ = false;
};

// Search of forwarding files; a double click returns the file's year and code.
class TfrmTransitarioBusqueda : public QDialog {
    Q_OBJECT
public:
    TfrmTransitarioBusqueda(TContextoSesion& sesion, QWidget* parent = nullptr);
    QLineEdit *ano, *codigo, *naviera, *destino, *buque, *matricula, *contenedor, *chasis;
    QCheckBox* usarFecha;
    QDateEdit* fecha;
    widgets::TVelEditComboButton* cliente;
    widgets::GridView* rejilla;   // its layout kept per user once it shows a result
    QString Ano = QStringLiteral("-1");
    int Codigo = -1;
    void Buscar();
    void Elegir();
    ~TfrmTransitarioBusqueda() override;

protected:
    void done(int r) override;

private:
    TContextoSesion* sesion_;
    db::RecordSet clientes_;
    db::RecordSet resultado_;
    std::unique_ptr<widgets::StoredGridLayouts> capas_;
};

// Search of declarations, as the forwarding one.
class TfrmDuasBuscar : public QDialog {
    Q_OBJECT
public:
    TfrmDuasBuscar(TContextoSesion& sesion, QWidget* parent = nullptr);
    QLineEdit *ano, *codigo, *destinatario, *contenedor, *buque, *naviera, *dua;
    QCheckBox* usarFecha;
    QDateEdit* fecha;
    widgets::TVelEditComboButton *cliente, *exportador;
    widgets::GridView* rejilla;
    QString Ano = QStringLiteral("-1");
    int Codigo = -1;
    void Buscar();
    void Elegir();

private:
    TContextoSesion* sesion_;
    db::RecordSet clientes_, exportadores_;
    db::RecordSet resultado_;
};

class TfrmTransitarioOpcionesListado : public QDialog {
    Q_OBJECT
public:
    TfrmTransitarioOpcionesListado(TContextoSesion& sesion, QWidget* parent = nullptr);
    QComboBox *tipo, *modelo;
    widgets::TVelEditComboButton *cliente, *intermediario;
    QDateEdit *desde, *hasta;
    // Opens the listings and prints them; false (after its message) when nothing was printed.
    bool Aceptar();

private:
    TContextoSesion* sesion_;
    db::RecordSet clientes_, intermediarios_;
    TDMTransitarioListados dm_;
};

class TfrmTransitarioPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmTransitarioPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    QComboBox* const anos;
    QAction *buscar, *listados, *facturar;
    void FiltraAno();
    // Moves the list to that file (every year when it is not in the year shown).
    void VaA(const QString& ano, int codigo);
    // Invoices the focused file through the invoicing dialog, then "Facturación terminada." and
    // the list refreshed on the file; true when an invoice was created.
    bool Facturar();

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    TContextoSesion* sesion_;
    db::RecordSet lista_;
};

TfrmExportadoresPrincipal* AbreExportadores(TContextoSesion& sesion);
TfrmDuasPrincipal* AbreDuas(TContextoSesion& sesion);
TfrmTransitarioPrincipal* AbreTransitarios(TContextoSesion& sesion);

// Registers the exporter, declaration and forwarding list windows for the main menu.
void InstalaVentanasTransitario();

} // namespace logistics
