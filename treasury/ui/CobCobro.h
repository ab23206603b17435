#pragma once
// "Movimiento de tesorería": the edit window of one treasury movement over its own movement data
// module, opened from the movement lists, from a remittance (inside its transaction), from an
// invoice, or built from due dates by the batch routines (CobCobroLote.h). The registry of
// movement windows by counterparty NIF and bank lets a remittance gather one movement per
// counterparty.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "output/VelMultiprint.h"
#include "widgets/EditWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class TContextoSesion;
class TDMCobCobro;

namespace db {
class RecordSet;
class Transaction;
}
namespace masterdata {
class TfrmClienteBusqueda;
}
namespace widgets {
class GridView;
class TVelEditComboButton;
}

namespace treasury {

class TFrmCobCobro;

// The key a movement is gathered under: the counterparty's tax number as the invoice stores it
// and its bank account (0 when the invoice names none).
struct TListaFrmCobCobroKey {
    QString NIF;
    int Banco = 0;
    friend bool operator==(const TListaFrmCobCobroKey& a, const TListaFrmCobCobroKey& b)
    {
        return a.NIF == b.NIF && a.Banco == b.Banco;
    }
    friend bool operator!=(const TListaFrmCobCobroKey& a, const TListaFrmCobCobroKey& b) { return !(a == b); }
};
size_t qHash(const TListaFrmCobCobroKey& clave, size_t seed = 0);

// Movement windows by key; it does not own them (a window closed meanwhile reads as null).
using TListaFrmCobCobro = QHash<TListaFrmCobCobroKey, QPointer<TFrmCobCobro>>;
std::unique_ptr<TListaFrmCobCobro> TListaFrmCobCobroCreate();

// "FrmCobCobro".
QString NombreVentanaCobro();

class TFrmCobCobro : public widgets::EditWindow {
    Q_OBJECT
public:
    explicit TFrmCobCobro(TContextoSesion& sesion, QWidget* owner = nullptr);
    ~TFrmCobCobro() override;

    TDMCobCobro& DMCobCobro() { return *dm_; }

    // Called with a null key after a save, print or deletion, so the caller refreshes its grid.
    using TCobroRefrescar = std::function<void(const QVariant& Clave)>;
    TCobroRefrescar OnRefrescar;

    // A new movement (in the caller's transaction when given); shows the window.
    void Nuevo(db::Transaction* Transaccion = nullptr);
    // Opens a stored movement for editing; false (the window not shown) when it does not exist.
    bool Modificar(int Codigo, db::Transaction* Transaccion = nullptr, int Remesa = 0);
    // Deletes a stored movement (asking first when Confirmar); the window closes afterwards.
    void Eliminar(int Codigo, bool Confirmar);
    // Prints a stored movement's document (asking first when it was printed before); closes.
    void Imprimir(int Codigo);

    // ---- building a movement from due dates ----
    void ComienzaCobroFactura(db::Transaction* Transaccion = nullptr, int Remesa = 0);
    // Adds one due date of an issued / received invoice with its open amount; returns the key of
    // the invoice. A due date of another counterparty is refused with a warning and a silent
    // abort (EAbort), adding nothing.
    TListaFrmCobCobroKey NuevoFactura(int Ano, const QString& Serie, int Numero, int CodigoVencimiento);
    TListaFrmCobCobroKey NuevoFacRec(int Ano, const QString& Serie, int Numero, int CodigoVencimiento);
    // Shows the window (false), or accepts it at once (true; after a failed save the hidden
    // window stays open, unsaved).
    bool TerminaCobroFactura(bool MostrarVentana);
    // The key of an invoice (CodigoVencimiento 0: any due date) without touching the movement.
    TListaFrmCobCobroKey NIFFactura(int Ano, const QString& Serie, int Numero, int CodigoVencimiento);
    TListaFrmCobCobroKey NIFFacRec(int Ano, const QString& Serie, int Numero, int CodigoVencimiento);

    // Whether the counterparty was set by the due dates added (kind, code and bank stay fixed).
    bool BloqueoContraparte() const { return bloqueo_; }
    // Enables the controls as the movement's posting, the company's synchronisation and the
    // counterparty lock allow.
    void HabilitaControles();
    // The entry number boxes over the entry texts (a double click on either toggles them).
    void MuestraEditsAsiento(bool mostrar);

    // Buttons.
    void Asentar();
    void CartaPago();
    void NuevoVencimiento();
    void ModificarVencimiento();
    void EliminarVencimiento();
    void BuscaContraparte();

    // Where Imprimir sends the document (the preview unless told), and the file of a PDF.
    TVelOutputPrinter DestinoImpresion = outPrinterPreview;
    QString FicheroImpresion;

    // The customer search of the code's button; tests replace it.
    std::function<bool(masterdata::TfrmClienteBusqueda&)> muestraBusqueda;

    // ---- controls ----
    QLabel* const codigo;
    QLabel* const asiento1;
    QLabel* const asiento2;
    QLineEdit* const editAsiento1;
    QLineEdit* const editAsiento2;
    QPushButton* const asentar;
    QComboBox* const contraTipo;
    widgets::TVelEditComboButton* const contraCodigo;
    QComboBox* const bancoCliente;
    QComboBox* const medioPago;
    QLineEdit* const importe;
    QDateEdit* const vencimiento;
    QWidget* const panelPagare;
    QLineEdit* const pagareSerie;
    QLineEdit* const pagareNumero;
    QLineEdit* const pagareNumeroDC;
    QLineEdit* const pagareCodigoDoc;
    QLineEdit* const pagareCodigoDocDC;
    QPushButton* const cartaPago;
    QDateEdit* const impresion;
    QDateEdit* const recepcion;
    QComboBox* const banco;
    QDateEdit* const negociacion;
    QCheckBox* const noNegociado;
    QCheckBox* const cancelado;
    QLineEdit* const gastos;
    QPlainTextEdit* const observFactura;
    QPlainTextEdit* const observaciones;
    widgets::GridView* const vencimientos;
    QPushButton* const nuevoVto;
    QPushButton* const modificarVto;
    QPushButton* const eliminarVto;

public slots:
    void reject() override;

protected:
    void saveRecord() override;
    void cancelRecord() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void muestra();
    void cambioTipoContraparte();
    void cambioMedioPago();
    void llenaBancosCliente();
    void aseguraCombos();
    void preparaListas();
    void recargaCampos();
    void muestraAsientos();
    void cierraMas();
    TListaFrmCobCobroKey nuevoVencimientoFactura(bool recibida, int ano, const QString& serie, int numero, int codigoVto);
    TListaFrmCobCobroKey claveFactura(bool recibida, int ano, const QString& serie, int numero, int codigoVto);

    TContextoSesion* sesion_;
    std::unique_ptr<TDMCobCobro> dm_;
    db::RecordSet* clientes_ = nullptr;
    db::RecordSet* transportistas_ = nullptr;
    db::RecordSet* proveedores_ = nullptr;
    db::RecordSet* acreedores_ = nullptr;
    db::RecordSet* mediosPago_ = nullptr;
    db::RecordSet* bancosEmpresa_ = nullptr;
    bool bloqueo_ = false;
    bool llenando_ = false;
    bool listas_ = false;
    bool recargaPendiente_ = false;
};

// ---- openers (one visible movement window at a time: an open one is brought to the front) ----
// The open movement window, or null.
TFrmCobCobro* VentanaCobroAbierta();
// A new movement / a stored one for editing; null when a window was already open (brought to
// the front) or the movement does not exist.
TFrmCobCobro* AbreNuevoCobro(TContextoSesion& sesion, TFrmCobCobro::TCobroRefrescar refrescar = {});
TFrmCobCobro* AbreCobro(TContextoSesion& sesion, int codigo, TFrmCobCobro::TCobroRefrescar refrescar = {},
                        db::Transaction* transaccion = nullptr, int remesa = 0);

} // namespace treasury
