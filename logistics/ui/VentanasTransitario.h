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
class QHBoxLayout;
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

// The current line of `lineas` (a declaration's inspection or other charge) in its editors:
// "&Aceptar" posts it into the declaration, "Cancelar" drops what was typed.
class TfrmLineaImporte : public widgets::EditWindow {
    Q_OBJECT
public:
    enum class Clase { Inspeccion, Vario };
    // Closing with the line changed asks the kind's own question first.
    TfrmLineaImporte(Clase clase, db::RecordSet& lineas, QWidget* parent = nullptr);
    QLineEdit* texto;
    QLineEdit* importe;
    QLineEdit* tipoIva;
};

// The window of a document its module holds as record sets (a customs declaration, a forwarding
// file): "Aceptar" saves through the module, a refusal of its rules is told as the kit tells
// one, a database error in the window's own words, and closing with changes asks first.
class VentanaDocumento : public widgets::EditWindow {
    Q_OBJECT
public:
    using widgets::EditWindow::EditWindow;

public slots:
    void reject() override;

protected:
    // The module's save (false: it gave up, the user told), its changes and their dropping.
    virtual bool guardaModulo() = 0;
    virtual bool hayCambios() = 0;
    virtual void cancelaModulo() = 0;
    void saveRecord() override;
    bool handleSaveError(const db::Error& e) override;
    void cancelRecord() override { cancelaModulo(); }
    // The invoice's series, year and number as editable fields, bound, their captions added to
    // `titulos`; the row of the three.
    QHBoxLayout* editoresFactura(QWidget* padre, QLineEdit*& serie, QLineEdit*& ano, QLineEdit*& numero,
                                 QList<QPair<QString, QString>>& titulos);
    // Put before a column validation's message (told as a warning when `validacionAviso`) and
    // before any other database error's.
    QString prefijoValidacion, prefijoError;
    bool validacionAviso = false;
};

// ---- customs declarations ----

class TfrmDuas : public VentanaDocumento {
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
    // Writes the editors into the declaration (its totals follow).
    void LeeEditores();
    // Whether the declaration or its lines hold changes not saved.
    bool Modificada();

signals:
    void Guardada(const QString& ano, int codigo);

protected:
    bool guardaModulo() override;
    bool hayCambios() override { return Modificada(); }
    void cancelaModulo() override { dm_.Cancelar(); }

private:
    void muestraCabecera();
    void muestraLineas();
    // The line dialog over a new line (fila -1) or the line of that row.
    void editaLinea(bool inspeccion, int fila);
    TContextoSesion* sesion_;
    db::RecordSet clientes_, exportadores_;
    TDMDuas dm_;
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

// The current other concept of a forwarding file in its editors; "&Aceptar" posts it into the file,
// closing with the concept changed asks first (No by default).
class TfrmTransitarioVarios : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TfrmTransitarioVarios(db::RecordSet& varios, QWidget* parent = nullptr);
    QComboBox* tipo;
    QLineEdit *descripcion, *importe, *tipoIva, *contenedor, *matricula, *remolque, *chasis, *modelo;
};

class TfrmTransitario : public VentanaDocumento {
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

    // Writes the editors into the file (its totals follow).
    void LeeEditores();
    // Re-reads the linked declarations (a declaration was saved elsewhere) and the totals.
    void RefrescaDuas();
    // Whether the file, its other concepts or its links hold changes not saved.
    bool Modificado();
    void QuitaDuaActual();
    void QuitaViajeActual();
    void NuevoVario();

signals:
    void Guardado(const QString& ano, int codigo);

protected:
    bool guardaModulo() override;
    bool hayCambios() override { return Modificado(); }
    void cancelaModulo() override { dm_.Cancelar(); }

private:
    void muestraCabecera();
    void muestraListas();
    void muestraTotales();
    // The other-concept dialog over a new line (fila -1) or the line of that row.
    void editaVario(int fila);
    TContextoSesion* sesion_;
    db::RecordSet clientes_, navieras_, intermediarios_;
    TDMTransitario dm_;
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
