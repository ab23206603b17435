#pragma once
// "Remesa": the edit window of one remittance over its own data module (DModRemRemesa.h), its
// movement picker "Asignar movimiento a remesa", the SEPA file generation, and the remittance
// built from the due dates selected in an invoice list.
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "sales/SalidasFactura.h"
#include "treasury/CopiaFacturaAjena.h"
#include "treasury/ui/CobCobroLote.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TContextoSesion;
class TDMRemRemesa;

namespace db {
class Transaction;
}
namespace widgets {
class DateBox;
}

namespace treasury {

using TRemesaRefrescar = std::function<void(const QVariant& Clave)>;
class TFrmRemCobro;

// "Remesa": header, movements ("&Nuevo" picks, "&Editar" opens the movement inside the
// remittance's transaction, "E&liminar" removes), "Asentar", "Aceptar" saves, "Cancelar" asks
// before dropping changes (a batch-built remittance then leaves nothing behind).
class TFrmRemRemesa : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRemRemesa(TContextoSesion& sesion, QWidget* owner = nullptr);
    ~TFrmRemRemesa() override;

    TDMRemRemesa& DMRemRemesa() { return *dm_; }
    db::Transaction& Transaccion();
    // Called with a null key after a save, a file generation or a deletion.
    TRemesaRefrescar OnRefrescar;

    // A new remittance with its defaults, shown.
    void Nueva();
    // A stored remittance in edit, shown; false when it does not exist.
    bool Modificar(int Codigo);
    // Deletion (asks first); the window is discarded afterwards. True when deleted.
    bool Eliminar(int Codigo);
    // The SEPA file of a stored remittance; the window closes afterwards. True when written.
    bool Generar(int Codigo);
    // Batch: a new remittance inserted in the module's transaction (not committed); its code.
    int ComienzaRemesar();
    // Batch end: reads the movements the batch made; shows the window (false) or saves at once
    // (true when saved).
    bool TerminaRemesar(bool MostrarVentana);

    // "Aceptar": saves and closes; true when saved.
    bool Aceptar();
    void Asentar();
    void NuevoMovimiento();
    void EditarMovimiento();
    void EliminarMovimiento();
    // Enables the editors as the posting and the company's synchronisation allow.
    void ActivaControles();
    // The picker shown by NuevoMovimiento; tests replace how it is run.
    std::function<void(TFrmRemCobro&)> muestraPicker;

    QLabel* const codigo;
    QLabel* const asiento;
    QLineEdit* const editAsiento;
    QPushButton* const asentar;
    QComboBox* const medioPago;
    QComboBox* const banco;
    QLineEdit* const gastos;
    QComboBox* const estado;
    widgets::DateBox* const creacion;
    widgets::DateBox* const generacion;
    widgets::DateBox* const cargo;
    QTableWidget* const movimientos;
    QLabel* const sumaImportes;
    QPushButton* const nuevo;
    QPushButton* const editar;
    QPushButton* const eliminar;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void muestra();
    void recoge();
    void llenaRejilla();
    bool puedeCerrar();
    void muestraComoVentana();
    TContextoSesion* sesion_;
    std::unique_ptr<TDMRemRemesa> dm_;
    bool cerrando_ = false;
    bool llenando_ = false;
};

// "Asignar movimiento a remesa": the candidate movements of the remittance's instrument;
// "Aceptar" (or a double click) assigns the selected ones through OnAsignar and closes.
class TFrmRemCobro : public QDialog {
    Q_OBJECT
public:
    TFrmRemCobro(TDMRemRemesa& dm, QWidget* owner = nullptr);
    // Reads the candidates.
    void Nuevo();
    std::function<void(int Codigo)> OnAsignar;
    // Assigns the selected rows (none selected: a warning) and closes.
    void Aceptar();
    QTableWidget* const candidatos;
    QLabel* const suma;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

private:
    TDMRemRemesa* dm_;
};

// "FrmRemRemesa".
QString NombreVentanaRemesa();
// The open remittance window, or null.
TFrmRemRemesa* VentanaRemesaAbierta();

// Openers (one remittance window at a time: an open one is brought to the front and null is
// returned).
TFrmRemRemesa* AbreNuevaRemesa(TContextoSesion& sesion, TRemesaRefrescar refrescar = {});
TFrmRemRemesa* AbreRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar = {});
// Deletion and file generation on a hidden window; true when done.
bool EliminaRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar = {});
bool GeneraRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar = {});

// "Remesa" of an invoice list: a new remittance holding one movement per counterparty tax
// number and bank for the selected due dates, built inside the remittance's transaction with a
// progress window over `padre` ("Creando remesa"), then shown for the user to accept or cancel.
// Null (nothing written) when a movement or remittance window is open, the user cancels the
// progress, or a due date fails ("Ha ocurrido un error generando la remesa:" and the reason).
TFrmRemRemesa* RemesaVencimientos(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos,
                                  QWidget* padre = nullptr, TRemesaRefrescar refrescar = {});

// "Remesa" of the issued-invoice list: the same for the selected invoices, each with its due
// items still open ("No se ha encontrado la factura seleccionada a incluir en la remesa." for an
// invoice that does not exist; an invoice with nothing open adds nothing).
TFrmRemRemesa* RemesaFacturas(TContextoSesion& sesion, const QList<sales::TIdFactura>& facturas, QWidget* padre = nullptr,
                              TRemesaRefrescar refrescar = {});
// "Remesar" of the received-invoice list: the same for received invoices, their due items paid
// (kind "REC"); progress "Factura recibida año/serie/número".
TFrmRemRemesa* RemesaFacturasRecibidas(TContextoSesion& sesion, const TIdFacturasRecibidas& facturas, QWidget* padre = nullptr,
                                       TRemesaRefrescar refrescar = {});

// Installs the openers of AperturaRemesa.h (remittance list) under the main module's session,
// or the session given.
void InstalaVentanasRemesa(std::function<TContextoSesion*()> sesion = {});

} // namespace treasury
